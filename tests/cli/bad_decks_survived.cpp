// Decks whose faults a merge survives: what cannot be carried is dropped with a warning, the rest is
// merged (pictures, media, notes, charts, comments and kept designs).
#include <functional>
#include <string>
#include <vector>

#include "bad_decks.hpp"
#include "support/comment_fixtures.hpp"

namespace baddeck {

namespace {

// Decks whose comments are damaged in one way each, made from a deck with two comments of the
// first kind and a threaded comment with a reply.
constexpr const char* kAnna = "{A0000000-0000-4000-8000-000000000001}";
constexpr const char* kThread = "{A0000000-0000-4000-8000-000000000002}";
constexpr const char* kReply = "{A0000000-0000-4000-8000-000000000003}";
// Never given to modern_author, so it stands for someone the deck's author list does not hold. The
// threaded-reply case uses it twice, as the reply's author and as the person a comment is assigned
// to, and expects it nowhere in the output.
constexpr const char* kStranger = "{A0000000-0000-4000-8000-0000000000FF}";

// One way of damaging the commented deck, with what the merge must say and leave behind.
// decks_survived() turns each of these into a BadDeck: it builds sound entries, lets `damage` edit
// them, writes them, then searches stderr for `warned` and the joined output for `kept` and
// `gone`.
struct CommentFault {
    std::string name;
    // Takes the entry list by reference because some damages replace the whole vector and others
    // edit the text of one entry. The Scene is there for the climbing case, which needs the path
    // of the secret.
    std::function<void(Scene&, std::vector<testsupport::ZipEntry>&)> damage;
    std::vector<std::string> warned;  // pieces of the warning
    std::vector<std::string> kept;    // text still in the output
    // Searched in the whole output archive, where the good deck's parts are joined in as well, so
    // a text listed here must be one that no other source of the merge can bring along.
    std::vector<std::string> gone;    // text nowhere in the output
};

// Finds the first entry of that name and hands back its text for editing in place. The reference
// points into the vector, so it holds only until the vector is reassigned or grows.
std::string& entry_data(std::vector<testsupport::ZipEntry>& entries, const std::string& name) {
    for (auto& e : entries)
        if (e.name == name) return e.data;
    // A damage aimed at a part that is not there must stop the case. Passing over it would write a
    // sound deck, and the checks would then fail far from the cause.
    throw std::runtime_error("no entry " + name);
}

// Builds the table of comment damages. Four groups matter: the first kind's list is lost as a
// whole, one comment of it is lost, the threaded list is lost as a whole, or one reply of it is
// lost. Each row states that the other kind of comment comes through untouched. The lambdas
// capture the part names by value, since they run long after this function has returned.
std::vector<CommentFault> comment_faults() {
    // Both names have to match those commented_deck_entries gives the two parts, because the
    // damages look the entries up by them and the expected warnings repeat them with a leading
    // slash.
    const std::string legacy = "ppt/comments/comment1.xml";
    const std::string threaded = "ppt/comments/modernComment1.xml";
    // What must survive when only the first kind's list is damaged: the thread, its reply and the
    // threaded author list. The two kinds have separate lists and separate author lists, so losing
    // one must not cost the other.
    const std::vector<std::string> threads_kept = {"wątek zostaje", "odpowiedź zostaje", "p188:authorLst"};
    // With the first kind's list gone, so is its author list: it would list nobody's comments.
    const std::vector<std::string> list_gone = {"<p:cmLst", "p:cmAuthorLst"};
    // Each row reads name, damage, warned, kept, gone. The malformed case cuts the part just
    // before its first closing comment tag, so the first comment and the list around it both stay
    // open and the part cannot be parsed. The case of a part that is not a comment list puts a
    // slide's XML there instead: it parses, but has the wrong root.
    return {
        {"comments part missing",
         [legacy](Scene&, auto& entries) { entries = without(entries, legacy); },
         {"wskazuje na brakującą część /ppt/comments/comment1.xml"}, threads_kept, list_gone},
        {"comments part malformed",
         [legacy](Scene&, auto& entries) { entry_data(entries, legacy).resize(entry_data(entries, legacy).find("</p:cm>")); },
         {"Niepoprawny XML w części /ppt/comments/comment1.xml"}, threads_kept, list_gone},
        {"comments relationship climbing out of the package",
         [](Scene& s, auto& entries) {
             std::string& rels = entry_data(entries, "ppt/slides/_rels/slide1.xml.rels");
             // 24 is the length of the old target: 3 characters for the two dots and slash, 9 for
             // the folder with its slash, 12 for the file name. Were the target not found, replace
             // would be given npos and throw out_of_range, so a changed fixture cannot pass
             // unnoticed.
             rels.replace(rels.find("../comments/comment1.xml"), 24, climbing_to(s.secret));
         },
         {"wskazuje poza pakiet"}, threads_kept, list_gone},
        {"comments part that is not a comment list",
         [legacy](Scene&, auto& entries) { entry_data(entries, legacy) = slide_xml("", ""); },
         {"/ppt/comments/comment1.xml", "nie jest listą komentarzy"}, threads_kept, list_gone},
        {"comments whose author list is missing",
         [](Scene&, auto& entries) { entries = without(entries, "ppt/commentAuthors.xml"); },
         {"część /ppt/comments/comment1.xml: ", "wskazuje na brakującą część /ppt/commentAuthors.xml"}, threads_kept, list_gone},
        {"comment by an author not on the list",
         [legacy](Scene&, auto& entries) {
             std::string& xml = entry_data(entries, legacy);
             // Added as the last comment of the list with author 5, while the deck's author list
             // holds only author 0. Just this comment may be lost: the two sound ones before it
             // and the author list are in the row's kept texts.
             xml.insert(xml.find("</p:cmLst>"), testsupport::legacy_comment(5, 1, "znika"));
         },
         {"komentarz w części /ppt/comments/comment1.xml ma autora 5, którego nie ma na liście autorów"},
         {"zostaje</p:text>", "też zostaje", "wątek zostaje", "p:cmAuthorLst"}, {"znika"}},
        {"threaded comments with a malformed author list",
         [](Scene&, auto& entries) { entry_data(entries, "ppt/authors.xml").resize(120); },
         {"część /ppt/comments/modernComment1.xml: ", "Niepoprawny XML w części /ppt/authors.xml"},
         {"zostaje</p:text>", "też zostaje"}, {"wątek zostaje", "p188:authorLst", "p188:cmLst"}},
        {"threaded reply by an author not on the list",
         [threaded](Scene&, auto& entries) {
             std::string& xml = entry_data(entries, threaded);
             // The new reply goes after the sound one, inside the same thread. Its id is the next
             // unused one, so the unknown author is the only thing wrong with it.
             xml.insert(xml.find("</p188:replyLst>"),
                        testsupport::modern_reply("{A0000000-0000-4000-8000-000000000004}", kStranger, "znika"));
             // The 9 characters replaced include the space after the tag name. That space keeps
             // the search from stopping at the enclosing list, whose tag begins with the same
             // letters. The row wants the thread's text kept and the stranger's id gone, so the
             // assignment has to be dropped without dropping the comment that carries it.
             xml.replace(xml.find("<p188:cm "), 9, std::string("<p188:cm assignedTo=\"") + kStranger + "\" ");
         },
         {"odpowiedź w części /ppt/comments/modernComment1.xml ma autora " + std::string(kStranger)},
         threads_kept, {"znika", kStranger}},
    };
}

}  // namespace

std::vector<BadDeck> decks_survived() {
    using hostile::build_zip;
    using hostile::entry_named;
    using hostile::raw_deck;
    std::vector<BadDeck> cases;

    // --- faults a merge survives: what cannot be carried is dropped, the rest is merged ---
    cases.push_back({"picture relationship climbing out of the package",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         // The id must be the one the picture embeds. The target is resolved from
                         // the slide's folder, and climbs out of the package to a file that really
                         // exists, so a merge that followed it would find something to copy.
                         spec.slide1_extra_rels = relationship("rId5", "image", climbing_to(s.secret));
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                         EXPECT_NE(r.err.find("wskazuje poza pakiet"), std::string::npos) << r.err;
                         // The reference has to go along with the relationship. Left in place, it
                         // would name an id that the copied slide's relationships do not define.
                         EXPECT_EQ(all_entries(s.output).find("r:embed=\"rId5\""), std::string::npos);
                     }});
    cases.push_back({"external relationship to a local file",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:link=\"rId5\"")};
                         // The last argument marks the relationship as external, and the picture
                         // uses a link instead of an embed. Such a target is only an address to be
                         // written out again, unlike the internal one in the case before, which
                         // has to be resolved to a part.
                         spec.slide1_extra_rels = relationship("rId5", "image", "file://" + s.secret.string(), true);
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result&) {
                         // Still a link to the file, not a copy of it.
                         const std::string rels = testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels");
                         // Matches the target and the mode as one run of text, so it also relies
                         // on the writer putting these two attributes next to each other in this
                         // order.
                         EXPECT_NE(rels.find("Target=\"file://" + s.secret.string() + "\" TargetMode=\"External\""),
                                   std::string::npos)
                             << rels;
                         EXPECT_NE(testsupport::read_entry(s.output, "ppt/slides/slide2.xml").find("r:link=\"rId5\""),
                                   std::string::npos);
                     }});
    cases.push_back({"shapes referring to undefined relationship ids",
                     [](Scene& s) {
                         DeckSpec spec;
                         // Two different kinds of reference, an embedded picture and a click link,
                         // each naming an id that the slide's relationships lack. No extra
                         // relationships are set, so both dangle.
                         spec.shapes = {picture(3, "r:embed=\"rId77\"") +
                                        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Link\"><a:hlinkClick r:id=\"rId99\"/>"
                                        "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         // Both ids must be reported: the first dangling reference must not end
                         // the search for others on the same slide.
                         EXPECT_NE(r.err.find("Odwołanie do nieistniejącej relacji rId77"), std::string::npos) << r.err;
                         EXPECT_NE(r.err.find("Odwołanie do nieistniejącej relacji rId99"), std::string::npos) << r.err;
                     }});
    // Notes and animations that cannot be carried are left out; their slide is not.
    const auto notes_spec = [](const std::string& target) {
        // Gives a slide a notes relationship with a chosen target, and leaves it to each case
        // whether and how the notes part itself exists.
        DeckSpec spec;
        spec.slide1_extra_rels = relationship("rId8", "notesSlide", target);
        // The override names notesSlide1.xml whatever the target is. Where the part exists, its
        // type is therefore declared, and only its content or its size can be at fault. In the
        // case that points to notesSlide7.xml, no notes entry is added at all.
        spec.extra_content_types = "<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"application/"
                                   "vnd.openxmlformats-officedocument.presentationml.notesSlide+xml\"/>";
        return spec;
    };
    // Shared by the three notes cases, since the outcome must be the same whether the part is
    // malformed, missing or too large. The warning counts the slide in its own deck, as slide 1.
    // Searching the copy's relationships for the bare word covers both the relationship type and
    // the target.
    const auto notes_left_out = [](const Scene& s, const Result& r) {
        EXPECT_NE(r.err.find("WARNING: Pominięto notatki slajdu 1 z " + s.bad.string()), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels").find("notesSlide"), std::string::npos);
    };
    cases.push_back({"notes slide that is not XML",
                     [=](Scene& s) {
                         DeckSpec spec = notes_spec("../notesSlides/notesSlide1.xml");
                         // The inner tag never ends, so parsing fails although the relationship
                         // and the content type are in order.
                         spec.extra_entries = {{"ppt/notesSlides/notesSlide1.xml", "<p:notes><unclosed"}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {}, notes_left_out});
    // Capturing by copy stores the helper lambda inside the case. A reference to it would dangle
    // once decks_survived() has returned, which is before any case runs.
    cases.push_back({"notes slide relationship to a missing part",
                     [=](Scene& s) { testsupport::write_minimal_deck(s.bad, notes_spec("../notesSlides/notesSlide7.xml")); },
                     Found::Nowhere, {}, notes_left_out});
    cases.push_back({"notes slide that is a ZIP bomb hiding its size",
                     [=](Scene& s) {
                         auto entries = hostile::raw_deck(notes_spec("../notesSlides/notesSlide1.xml"));
                         // The count is in MiB, as the picture bomb further down shows with 16384
                         // for 16 GiB, so this part inflates to about 1 GiB of filling between the
                         // two tags.
                         auto bomb = hostile::blank_bomb("ppt/notesSlides/notesSlide1.xml", "<p:notes>", 1024, "</p:notes>");
                         // The directory and the local header both claim 4096 bytes, so neither
                         // gives the true size away. A limit that trusted the declared size would
                         // let the part through; the excess shows only while inflating.
                         bomb.central_size = 4096;
                         bomb.local_size = 4096;
                         entries.push_back(bomb);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {}, notes_left_out});
    cases.push_back({"animations of shapes that are not on the slide",
                     [](Scene& s) {
                         DeckSpec spec;
                         // Shape 4000 is named in two separate places, as the target of an effect
                         // in the time tree and as an entry of the build list. Both have to be
                         // cleaned out, or the slide would still refer to a shape it does not
                         // have.
                         spec.slide1_tail =
                             "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst><p:par>"
                             "<p:cTn id=\"2\" presetClass=\"entr\" nodeType=\"clickEffect\"><p:childTnLst><p:set><p:cBhvr>"
                             "<p:cTn id=\"3\"/><p:tgtEl><p:spTgt spid=\"4000\"/></p:tgtEl></p:cBhvr><p:to><p:strVal val=\"visible\"/>"
                             "</p:to></p:set></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:tnLst>"
                             "<p:bldLst><p:bldP spid=\"4000\" grpId=\"0\"/></p:bldLst></p:timing>";
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Animacje slajdu /ppt/slides/slide1.xml (" + s.bad.string()), std::string::npos)
                             << r.err;
                         // Looks for the bare digits in the whole slide, which catches both places
                         // at once. It works only as long as no coordinate or id on the default
                         // slide contains 4000; a size such as 914400 does not.
                         EXPECT_EQ(testsupport::read_entry(s.output, "ppt/slides/slide2.xml").find("4000"), std::string::npos);
                     }});
    // A raw copy would carry damaged bytes into the output unnoticed.
    cases.push_back({"picture whose bytes fail their checksum",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", "../media/image1.png");
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         auto entries = hostile::raw_deck(spec);
                         // Stored, not deflated, so the 2000 filler bytes would stand readable in
                         // the output if they were copied. The length 8 covers exactly the PNG
                         // signature in front of them.
                         auto png = hostile::stored("ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'x'));
                         // Only the recorded checksum is changed; the bytes stay as they were. XOR
                         // with a value other than zero alters it whatever the true checksum is.
                         png.crc ^= 0x5A5A5A5A;
                         entries.push_back(png);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                         EXPECT_EQ(all_entries(s.output).find(std::string(2000, 'x')), std::string::npos);
                     }});
    // A package that lists no type for its video and poster (LibreOffice keeps such a deck among its
    // test files): the slide still shows them, so the copy keeps them, each with its extension's type,
    // and its video link stays.
    cases.push_back({"video and its poster that the package lists no type for",
                     [](Scene& s) {
                         DeckSpec spec;
                         // One picture with two references: the poster is embedded through rId5
                         // and the video linked through rId6. Each must be rewritten to a
                         // relationship of the copy.
                         spec.shapes = {"<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Film\"/><p:cNvPicPr/><p:nvPr>"
                                        "<a:videoFile r:link=\"rId6\"/></p:nvPr></p:nvPicPr><p:blipFill>"
                                        "<a:blip r:embed=\"rId5\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                                        "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
                                        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>"};
                         spec.slide1_extra_rels = relationship("rId5", "image", "../media/poster.png") +
                                                  relationship("rId6", "video", "../media/clip.avi");
                         // No content types are added to the spec here, which is the point of the
                         // case. The parts are present and reachable, and only their extensions
                         // tell what they are.
                         spec.extra_entries = {{"ppt/media/poster.png", std::string("\x89PNG\r\n\x1a\n", 8) + "obraz"},
                                               {"ppt/media/clip.avi", "RIFF film"}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_EQ(r.err.find("nie ma typu zawartości"), std::string::npos) << r.err;
                         const std::string xml = testsupport::read_entry(s.output, "ppt/slides/slide2.xml");
                         // Checks the reference only up to the start of the id, since the copy may
                         // number its relationships differently from the source.
                         EXPECT_NE(xml.find("<a:videoFile r:link=\"rId"), std::string::npos) << xml;
                         EXPECT_NE(xml.find("<a:blip r:embed=\"rId"), std::string::npos) << xml;
                         const std::string types = testsupport::read_entry(s.output, "[Content_Types].xml");
                         // The type must be declared for the extension as a default, not for the
                         // single part, and these exact values are what the copier is expected to
                         // derive from avi and png.
                         EXPECT_NE(types.find("Extension=\"avi\" ContentType=\"video/avi\""), std::string::npos) << types;
                         EXPECT_NE(types.find("Extension=\"png\" ContentType=\"image/png\""), std::string::npos) << types;
                     }});
    // Media are copied as they are stored; their bytes are checked on the way, and a bomb that hides
    // its size must not be inflated to its end for that.
    cases.push_back({"picture that is a ZIP bomb hiding its size",
                     [](Scene& s) {
                         DeckSpec spec;
                         // The size is hidden in the same way as for the notes, but a picture is
                         // never parsed, so no XML reader stands in the way. What stops it has to
                         // be the check of its bytes: 16384 MiB is 17,179,869,184 bytes behind a
                         // claim of 4096, so reading can end soon after the first 4 KB.
                         spec.shapes = {picture(3, "r:embed=\"rId5\"")};
                         spec.slide1_extra_rels = relationship("rId5", "image", "../media/image1.png");
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         auto entries = hostile::raw_deck(spec);
                         // 16 GiB: inflating it all would take far longer than the time limit.
                         auto png = hostile::blank_bomb("ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8), 16384, "");
                         png.central_size = 4096;
                         png.local_size = 4096;
                         entries.push_back(png);
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         EXPECT_NE(r.err.find("WARNING: Nie można skopiować image relationship: "), std::string::npos) << r.err;
                     }});
    // A relationship of a type the copier does not know leads to a slide part: copied as a resource
    // it would be a slide outside the slide list, without a layout.
    cases.push_back({"relationship of an unknown type to a slide part",
                     [](Scene& s) {
                         DeckSpec spec;
                         spec.shapes = {"<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Link\"><a:hlinkClick r:id=\"rId5\"/>"
                                        "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"};
                         spec.slide1_extra_rels = "<Relationship Id=\"rId5\" Type=\"http://example.com/relationships/custom\" "
                                                  "Target=\"slide9.xml\"/>";
                         // The target is present and has a proper slide type, so the refusal comes
                         // from what the part is and not from a missing part or type.
                         spec.extra_content_types =
                             "<Override PartName=\"/ppt/slides/slide9.xml\" "
                             "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
                         spec.extra_entries = {{"ppt/slides/slide9.xml", slide_xml("", "")}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene&, const Result& r) {
                         EXPECT_NE(r.err.find("należy do struktury prezentacji"), std::string::npos) << r.err;
                     }});
    // A chart is copied with the parts it relates to, and without those that cannot be copied; a chart
    // that cannot be copied itself is left out with its frame, which would name nothing, and the
    // animation of that frame. The same for a SmartArt frame in a group: the group stays.
    enum class ChartFault { BadWorkbook, NoWorkbook, ColoursNotXml, ChartNotXml, DiagramMissing };
    // Builds a slide with a chart frame and, inside a group, a caption and a SmartArt frame, then
    // breaks exactly one thing chosen by `fault`. Everything else stays sound, so each case also
    // shows that the neighbour of the broken piece is carried. The spoilt part is always written
    // with build_zip, because checksums can only be falsified on raw entries.
    const auto chart_deck = [](Scene& s, ChartFault fault) {
        DeckSpec spec;
        // Shape id 3 is the one the build list below names, and rId5 leads to the chart part. When
        // the frame is left out, that animation entry has to go as well.
        const std::string frame =
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Wykres\"/>"
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/>"
            "<a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
            "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId5\"/>"
            "</a:graphicData></a:graphic></p:graphicFrame>";
        // The group has id 4, the caption 5 and the SmartArt frame 6. All four references of the
        // frame name rId6, so one absent relationship leaves the frame with nothing to show, while
        // the caption beside it depends on nothing.
        const std::string diagram =
            "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"Grupa\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
            "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Podpis\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody>"
            "<a:bodyPr/><a:p><a:r><a:t>podpis zostaje</a:t></a:r></a:p></p:txBody></p:sp>"
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Diagram\"/><p:cNvGraphicFramePr/><p:nvPr/>"
            "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic>"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:relIds "
            "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rId6\" r:lo=\"rId6\" "
            "r:qs=\"rId6\" r:cs=\"rId6\"/></a:graphicData></a:graphic></p:graphicFrame></p:grpSp>";
        spec.shapes = {frame + diagram};
        spec.slide1_tail = "<p:timing><p:bldLst><p:bldGraphic spid=\"3\" grpId=\"0\"><p:bldAsOne/></p:bldGraphic></p:bldLst></p:timing>";
        spec.slide1_extra_rels = relationship("rId5", "chart", "../charts/chart1.xml");
        // Only the slide's relationship is left out. The diagram part and its content type are
        // written in every case, so what is wrong is purely that the frame names an undefined id.
        if (fault != ChartFault::DiagramMissing)
            spec.slide1_extra_rels += relationship("rId6", "diagramData", "../diagrams/data1.xml");
        spec.extra_content_types =
            "<Override PartName=\"/ppt/charts/chart1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
            "<Override PartName=\"/ppt/charts/colors1.xml\" ContentType=\"application/vnd.ms-office.chartcolorstyle+xml\"/>"
            "<Override PartName=\"/ppt/diagrams/data1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml\"/>"
            "<Default Extension=\"xlsx\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet\"/>";
        auto entries = hostile::raw_deck(spec);
        // The malformed variant ends with two open tags. The sound one refers to its workbook
        // through rId1, and its empty chart element is the text the later checks look for to tell
        // that the chart arrived.
        entries.push_back(hostile::stored(
            "ppt/charts/chart1.xml",
            fault == ChartFault::ChartNotXml
                ? std::string(kXmlDecl) + "<c:chartSpace><c:chart>"
                : std::string(kXmlDecl) + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:chart/>"
                  "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>"));
        // Nothing in the chart's XML names rId2; the colours hang on the relationship alone.
        // Losing them therefore leaves no element to remove, whereas losing rId1 also takes the
        // element that refers to the workbook. The colour type is passed as a full URI, the
        // workbook's by its short name.
        entries.push_back(hostile::stored(
            "ppt/charts/_rels/chart1.xml.rels",
            std::string(kXmlDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                relationship("rId1", "package", "../embeddings/data.xlsx") +
                relationship("rId2", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors1.xml") +
                "</Relationships>"));
        // The plain word is both what makes the part malformed and the text that must not turn up
        // in the output; the sound variant does not contain it.
        entries.push_back(hostile::stored("ppt/charts/colors1.xml",
                                          fault == ChartFault::ColoursNotXml
                                              ? std::string("kolory")
                                              : std::string(kXmlDecl) + "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\"/>"));
        entries.push_back(hostile::stored(
            "ppt/diagrams/data1.xml",
            std::string(kXmlDecl) + "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/>"));
        if (fault != ChartFault::NoWorkbook) {
            // Not a real workbook, only bytes beginning like a ZIP. Cases that leave it intact
            // expect the chart to be carried, so a merge must not try to open it.
            auto workbook = hostile::stored("ppt/embeddings/data.xlsx", "PK" + std::string(500, 'w'));
            // Flipping one bit of the checksum is enough for a mismatch.
            if (fault == ChartFault::BadWorkbook) workbook.crc ^= 1;
            entries.push_back(workbook);
        }
        testsupport::write_file(s.bad, hostile::build_zip(entries));
    };
    // A workbook the deck has lost or broken leaves the chart drawn from its cached values; its
    // reference goes, or the copy would name a relationship it does not have.
    const auto chart_kept_without = [](const std::string& rel, const std::string& reason, const std::string& gone) {
        // Returns the check itself, with the three strings copied into it. With rId1 and the
        // workbook's name, for example, the warning must say that chart1.xml of the bad deck loses
        // relation rId1 and then begin its reason with that part.
        return [=](const Scene& s, const Result& r) {
            EXPECT_NE(r.err.find("WARNING: Pominięto odwołanie kształtu: Część /ppt/charts/chart1.xml (" + s.bad.string() +
                                 ") traci relację " + rel + ": " + reason),
                      std::string::npos)
                << r.err;
            const std::string all = all_entries(s.output);
            // The chart, the SmartArt and the animation of frame 3 must all still be there: losing
            // one part the chart relates to must not be treated as losing the chart.
            EXPECT_NE(all.find("<c:chart/>"), std::string::npos) << all;
            EXPECT_EQ(all.find(gone), std::string::npos) << all;
            EXPECT_NE(all.find("dgm:relIds"), std::string::npos) << all;
            EXPECT_NE(all.find("bldGraphic spid=\"3\""), std::string::npos) << all;
        };
    };
    cases.push_back({"chart whose workbook fails its checksum", [=](Scene& s) { chart_deck(s, ChartFault::BadWorkbook); },
                     Found::Nowhere, {}, chart_kept_without("rId1", "Część /ppt/embeddings/data.xlsx", "externalData")});
    cases.push_back({"chart whose workbook is missing", [=](Scene& s) { chart_deck(s, ChartFault::NoWorkbook); },
                     Found::Nowhere, {}, chart_kept_without("rId1", "brak części /ppt/embeddings/data.xlsx", "externalData")});
    cases.push_back({"chart whose colours are not XML", [=](Scene& s) { chart_deck(s, ChartFault::ColoursNotXml); },
                     Found::Nowhere, {}, chart_kept_without("rId2", "Niepoprawny XML w części /ppt/charts/colors1.xml", "kolory")});
    const auto frame_left_out = [](const std::string& reason, std::vector<std::string> gone, std::vector<std::string> kept) {
        // The opposite outcome to the check above: the whole frame is gone. `gone` lists the marks
        // of the frame and whatever pointed to it, `kept` those of its neighbours on the same
        // slide.
        return [=](const Scene& s, const Result& r) {
            EXPECT_NE(r.err.find("Pominięto wykres lub SmartArt slajdu /ppt/slides/slide1.xml (" + s.bad.string() + "): " + reason),
                      std::string::npos)
                << r.err;
            const std::string all = all_entries(s.output);
            for (const std::string& text : gone) EXPECT_EQ(all.find(text), std::string::npos) << text;
            for (const std::string& text : kept) EXPECT_NE(all.find(text), std::string::npos) << text;
        };
    };
    // The first text to be gone is a prefix of both the frame's chart element and the chart part's
    // root, so it proves that neither the reference nor the broken part reached the output.
    cases.push_back({"chart that is not XML", [=](Scene& s) { chart_deck(s, ChartFault::ChartNotXml); }, Found::Nowhere, {},
                     frame_left_out("Niepoprawny XML w części /ppt/charts/chart1.xml", {"c:chart", "bldGraphic"}, {"dgm:relIds"})});
    cases.push_back({"SmartArt in a group naming a relationship its slide lacks",
                     [=](Scene& s) { chart_deck(s, ChartFault::DiagramMissing); }, Found::Nowhere, {},
                     frame_left_out("odwołanie do nieistniejącej relacji rId6", {"dgm:relIds"}, {"podpis zostaje", "<c:chart/>"})});
    // Shapes and relationships by the ten thousand: every step per shape must stay cheap, or
    // copying one slide takes hours.
    cases.push_back({"slide of fifteen thousand linked pictures",
                     [](Scene& s) {
                         DeckSpec spec;
                         std::string shapes, rels;
                         for (int i = 0; i < 15000; ++i) {
                             // Every picture has a relationship of its own, though all lead to the
                             // same image. Ids run from rId10 to rId15009 and shape ids from 3 to
                             // 15002, so a step that scans all shapes or all relationships for
                             // each picture would take 15000 times 15000 turns.
                             const std::string id = "rId" + std::to_string(i + 10);
                             shapes += picture(i + 3, "r:embed=\"" + id + "\"");
                             rels += relationship(id, "image", "../media/image1.png");
                         }
                         spec.shapes = {shapes};
                         spec.slide1_extra_rels = rels;
                         spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
                         spec.extra_entries = {{"ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + "obraz"}};
                         testsupport::write_minimal_deck(s.bad, spec);
                     },
                     Found::Nowhere, {},
                     [](const Scene& s, const Result&) {
                         const std::string xml = testsupport::read_entry(s.output, "ppt/slides/slide2.xml");
                         // The id of the last picture, 14999 + 10. Finding it shows that the copy
                         // got to the end of the slide within the time limit.
                         EXPECT_NE(xml.find("r:embed=\"rId15009\""), std::string::npos);
                     }});

    // Comments: a list that cannot be carried is left out with a warning naming the deck, the slide
    // and the part; the slide and every sound comment are merged.
    for (const auto& fault : comment_faults()) {
        // `damage` and `fault` are copied into the lambdas because the loop variable refers to an
        // element of a temporary list that is gone after the loop.
        cases.push_back({fault.name,
                         [damage = fault.damage](Scene& s) {
                             testsupport::CommentedDeckSpec spec;
                             // Author 0 and, for the threads, kAnna are the only authors listed.
                             // The cases with an unknown author rely on that.
                             spec.legacy_authors = testsupport::legacy_author(0, "Anna Kowalska", "AK", 2);
                             spec.modern_authors = testsupport::modern_author(kAnna, "Anna Kowalska", "AK", "anna@example.com", "AD");
                             spec.slides = {{testsupport::legacy_comment(0, 1, "zostaje") + testsupport::legacy_comment(0, 2, "też zostaje"),
                                             testsupport::modern_comment(kThread, kAnna, "wątek zostaje", "",
                                                                         testsupport::modern_reply(kReply, kAnna, "odpowiedź zostaje"))}};
                             auto entries = testsupport::commented_deck_entries(spec);
                             // Runs on the finished entries and before they are written, so the
                             // damage is the only difference between the deck of this case and a
                             // sound one.
                             damage(s, entries);
                             write_entries(s.bad, entries);
                         },
                         Found::Nowhere, {},
                         [fault](const Scene& s, const Result& r) {
                             EXPECT_NE(r.err.find("WARNING: Pominięto komentarze slajdu 1 z zla.pptx: "), std::string::npos) << r.err;
                             for (const auto& piece : fault.warned) EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
                             // Searches the whole archive and not only the slide, since comments
                             // and their author lists are parts of their own.
                             const std::string all = all_entries(s.output);
                             for (const auto& text : fault.kept) EXPECT_NE(all.find(text), std::string::npos) << text;
                             for (const auto& text : fault.gone) EXPECT_EQ(all.find(text), std::string::npos) << text;
                         }});
    }
    // Designs that cannot be kept: the slide is copied as without keeping its formatting, on the blank
    // layout, with a warning naming the deck and the part; nothing of the broken design is stored.
    const auto design_case = [&](std::string name, std::function<void(std::vector<hostile::RawEntry>&)> spoil,
                                 std::string part) {
        // The members are given in order up to `merged`; the two after it keep their defaults.
        // `spoil` and `part` are captured by value, while the enclosing lambda may use `cases` by
        // reference because it is called only inside this function.
        BadDeck c{name,
                  [spoil](Scene& s) {
                      auto entries = hostile::raw_deck();
                      spoil(entries);
                      testsupport::write_file(s.bad, hostile::build_zip(entries));
                  },
                  Found::Nowhere,
                  {},
                  [part](const Scene& s, const Result& r) {
                      const std::string warning = "Slajd 1 z zla.pptx nie zachowa formatowania źródłowego";
                      const auto at = r.err.find(warning);
                      // Must be an ASSERT: with the warning absent, the position would be npos and
                      // the substr below would throw instead of reporting what stderr held.
                      ASSERT_NE(at, std::string::npos) << r.err;
                      // Cuts out the one line of the warning, so that the part and the deck's path
                      // must stand in that very message and not elsewhere in stderr. If no line
                      // end follows, the count becomes huge and substr simply stops at the end of
                      // the text.
                      const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
                      EXPECT_NE(line.find(part), std::string::npos) << line;
                      EXPECT_NE(line.find(s.bad.string()), std::string::npos) << line;
                      // The good deck's design is kept; the bad deck's slide sits on the template's blank layout.
                      const std::string rels = testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels");
                      EXPECT_NE(rels.find("slideLayouts/slideLayout7.xml"), std::string::npos) << rels;
                      // A third master would mean that the broken design was stored after all,
                      // even though no slide uses it.
                      EXPECT_EQ(hostile_design_masters(s.output), 2) << "template and the good deck only";
                  }};
        // Set afterwards because naming it in the initialiser would mean repeating the default
        // validate prefix that stands before it.
        c.keep_source = true;
        cases.push_back(std::move(c));
    };
    const std::string master_rels = "ppt/slideMasters/_rels/slideMaster1.xml.rels";
    // Left open on purpose: the cases append their relationships and the closing tag, and the last
    // one leaves the tag out to get a malformed part.
    const std::string rels_head = std::string(kXmlDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Removes the layout's whole relationships part. The layout itself stays readable, but nothing
    // says which master it belongs to.
    design_case("layout without a master",
                [](auto& e) { e = hostile::without_raw(e, "ppt/slideLayouts/_rels/slideLayout1.xml.rels"); },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("master without a theme",
                [=](auto& e) {
                    // The new relationships keep the layout and omit the theme. Assigning a
                    // freshly stored entry, instead of editing the old text, keeps the checksum in
                    // step with the new content, so the missing theme is the only thing wrong.
                    hostile::entry_named(e, master_rels) = hostile::stored(
                        master_rels, rels_head + relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + "</Relationships>");
                },
                "/ppt/slideMasters/slideMaster1.xml");
    design_case("relationship cycle among design parts",
                [=](auto& e) {
                    // The target is relative to the theme's own folder, so the theme names itself:
                    // the shortest possible cycle. A copier that follows relationships without
                    // remembering where it has been would never finish.
                    e.push_back(hostile::stored("ppt/theme/_rels/theme1.xml.rels",
                                                rels_head + relationship("rId1", "image", "theme1.xml") + "</Relationships>"));
                },
                "/ppt/theme/theme1.xml");
    design_case("layout named by two masters",
                [=](auto& e) {
                    // Copied before the list grows, since push_back may move the entries and leave
                    // a reference into them dangling. The references taken further down are safe
                    // from this, as nothing is added after them.
                    const std::string master = hostile::entry_named(e, "ppt/slideMasters/slideMaster1.xml").body;
                    e.push_back(hostile::stored("ppt/slideMasters/slideMaster2.xml", master));
                    // The second master gets the first one's relationships unchanged, so both name
                    // slideLayout1.xml. That shared layout is the part the warning must name, not
                    // either master.
                    e.push_back(hostile::stored("ppt/slideMasters/_rels/slideMaster2.xml.rels",
                                                hostile::entry_named(e, master_rels).body));
                    auto& pres = hostile::entry_named(e, "ppt/_rels/presentation.xml.rels");
                    std::string body = pres.body;
                    // The second master also needs a relationship from the presentation and,
                    // below, a content type. Without them it would be a stray part that nothing
                    // leads to, and the layout would in effect have one master.
                    body.insert(body.find("</Relationships>"), relationship("rId9", "slideMaster", "slideMasters/slideMaster2.xml"));
                    pres = hostile::stored(pres.name, body);
                    auto& types = hostile::entry_named(e, "[Content_Types].xml");
                    body = types.body;
                    body.insert(body.find("</Types>"),
                                "<Override PartName=\"/ppt/slideMasters/slideMaster2.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>");
                    types = hostile::stored(types.name, body);
                },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("layout whose bytes fail their checksum",
                [](auto& e) { hostile::entry_named(e, "ppt/slideLayouts/slideLayout1.xml").crc ^= 0x10203040; },
                "/ppt/slideLayouts/slideLayout1.xml");
    // Deflated parts are inflated in one go and their damage is told on the slower way.
    design_case("deflated layout whose bytes fail their checksum",
                [](auto& e) {
                    auto& layout = hostile::entry_named(e, "ppt/slideLayouts/slideLayout1.xml");
                    layout = hostile::deflated(layout.name, layout.body);
                    // Same change to the checksum as in the stored case above, so the compression
                    // is the only difference between the two. The data inflates to its end and
                    // fails only on the final comparison.
                    layout.crc ^= 0x10203040;
                },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("deflated layout cut short",
                [](auto& e) {
                    auto& layout = hostile::entry_named(e, "ppt/slideLayouts/slideLayout1.xml");
                    const std::string body = layout.body;
                    layout = hostile::deflated(layout.name, body);
                    // After the assignment above, the body holds the compressed bytes, so half of
                    // the deflate stream is cut off. Inflating runs out of input, which is a
                    // different failure from a wrong checksum.
                    layout.body.resize(layout.body.size() / 2);
                },
                "/ppt/slideLayouts/slideLayout1.xml");
    design_case("theme that is not XML",
                [](auto& e) { hostile::entry_named(e, "ppt/theme/theme1.xml") = hostile::stored("ppt/theme/theme1.xml", "<a:theme"); },
                "/ppt/theme/theme1.xml");
    // A picture bullet the title takes from its master is one of the master's relationships: with
    // those unreadable it goes without its picture, and the slide's own references (a link after it)
    // are carried all the same.
    cases.push_back({"master whose relationships are not XML, under a picture bullet the slide takes",
                     [=](Scene& s) {
                         testsupport::DeckSpec spec;
                         // The title placeholder has no bullet of its own and takes it from the
                         // master's title style. The text box after it carries the link that must
                         // come through. This case keeps the default of not keeping source
                         // formatting, unlike the designs above.
                         spec.shapes = {
                             "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
                             "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\"/>"
                             "<a:t>Tytuł</a:t></a:r></a:p></p:txBody></p:sp>"
                             "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Link\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
                             "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\">"
                             "<a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"pl-PL\">"
                             "<a:hlinkClick r:id=\"rId7\"/></a:rPr><a:t>link</a:t></a:r></a:p></p:txBody></p:sp>"};
                         spec.slide1_extra_rels = relationship("rId7", "hyperlink", "https://example.com/kept", true);
                         auto entries = hostile::raw_deck(spec);
                         auto& master = hostile::entry_named(entries, "ppt/slideMasters/slideMaster1.xml");
                         std::string body = master.body;
                         // The bullet's rId2 is meant to be looked up in the master's
                         // relationships, not the slide's. The master's own XML stays well-formed,
                         // so the style can be read while its picture cannot be found.
                         body.insert(body.find("</p:sldMaster>"), "<p:txStyles><p:titleStyle><a:lvl1pPr><a:buBlip><a:blip r:embed=\"rId2\"/>"
                                                                  "</a:buBlip></a:lvl1pPr></p:titleStyle></p:txStyles>");
                         master = hostile::stored(master.name, body);
                         // The tag is cut off and the root never closed, so no relationship of the
                         // master can be read.
                         hostile::entry_named(entries, master_rels) = hostile::stored(master_rels, rels_head + "<Relationship");
                         testsupport::write_file(s.bad, hostile::build_zip(entries));
                     },
                     Found::Nowhere,
                     {},
                     [](const Scene& s, const Result& r) {
                         EXPECT_NE(r.err.find("slideMaster1.xml.rels"), std::string::npos) << r.err;
                         const std::string slide = testsupport::read_entry(s.output, "ppt/slides/slide2.xml");
                         EXPECT_EQ(slide.find("#rId"), std::string::npos) << slide;
                         const std::string rels = testsupport::read_entry(s.output, "ppt/slides/_rels/slide2.xml.rels");
                         // The link's target must be among the copied slide's relationships: the
                         // trouble with the bullet must not end the carrying of references that
                         // come after it.
                         EXPECT_NE(rels.find("https://example.com/kept"), std::string::npos) << rels;
                     }});
    return cases;
}

}  // namespace baddeck
