// The merge queue of the file-level engine: insertion, removal, moves, renumbering and counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/merger_core.hpp"
#include "core/queue.hpp"
#include "core_test_support.hpp"
#include "support/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using core::Divider;
using core::ErrorKind;
using core::ItemType;
using core::Merger;
using core::PresentationItem;
using coretest::caught;
using coretest::error_of;
using coretest::LogCapture;
using testsupport::TempDir;

// Dividers whose text names them: the cheapest items to queue, no files needed.
ItemType labelled(const std::string& label, int order) { return Divider::create_empty(order, label); }

// Returns the text of a divider or the file name of a presentation. A divider without text gives
// "?", so it can't be mistaken for one whose text is the empty string. The final std::get relies
// on the variant having no third alternative: another kind of item would throw
// std::bad_variant_access here.
std::string label_of(const ItemType& item) {
    if (const auto* d = std::get_if<Divider>(&item)) return d->text.value_or("?");
    return std::get<PresentationItem>(item).filename;
}

// "A0 B1 C2": each item's label followed by its order.
std::string shape(const std::vector<ItemType>& items) {
    std::string s;
    // The number comes from the item's own order field, not from its index in the vector. Orders
    // that have drifted from the positions therefore show up, as in "A0 B1 X9 C2".
    for (const auto& item : items) {
        if (!s.empty()) s += ' ';
        s += label_of(item) + std::to_string(core::queue::order_of(item));
    }
    return s;
}

// Three dividers whose orders equal their positions, so any change of order in a result comes from
// the call under test.
std::vector<ItemType> abc() { return {labelled("A", 0), labelled("B", 1), labelled("C", 2)}; }

TEST(QueueRulesTest, InsertAtCountsNegativePositionsFromTheEnd) {
    struct Case {
        std::vector<ItemType> start;
        int position;
        std::size_t index;
        const char* expected;  // orders as they stand before any renumbering
    };
    // With three items, position -1 becomes 3 - 1 = 2, so X lands before C and not after it; only
    // a position of 3 or more appends. Values out of range are clamped at both ends: 10 gives
    // index 3 and -10 gives index 0. An empty list gives index 0 for either sign.
    const Case cases[] = {
        {abc(), 3, 3, "A0 B1 C2 X9"},
        {abc(), 10, 3, "A0 B1 C2 X9"},
        {abc(), 0, 0, "X9 A0 B1 C2"},
        {abc(), 2, 2, "A0 B1 X9 C2"},
        {abc(), -1, 2, "A0 B1 X9 C2"},
        {abc(), -3, 0, "X9 A0 B1 C2"},
        {abc(), -10, 0, "X9 A0 B1 C2"},
        {{}, 0, 0, "X9"},
        {{}, -1, 0, "X9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << shape(c.start) << " at " << c.position);
        // insert_at changes the vector it is given, and the table is const, so each case works on
        // a copy.
        auto items = c.start;
        EXPECT_EQ(core::queue::insert_at(items, c.position, labelled("X", 9)), c.index);
        EXPECT_EQ(shape(items), c.expected);
    }
}

class MergerQueueTest : public ::testing::Test {
protected:
    // Writes a deck with the given number of slides into the test's own directory and returns its
    // path. Zero is allowed and produces the deck that add_presentation refuses to open.
    fs::path deck(const std::string& name, int slides) {
        const fs::path p = dir / name;
        testsupport::write_minimal_deck(p, coretest::slides(slides));
        return p;
    }
    // GoogleTest builds a new fixture object for each test, so the decks of one test are not
    // shared with another.
    TempDir dir;
};

TEST_F(MergerQueueTest, ConstructionLogsAndStartsEmpty) {
    // The capture has to exist before the Merger, because the line being tested is logged by the
    // constructor.
    LogCapture log;
    const Merger merger;
    EXPECT_TRUE(merger.items.empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"INFO: Merger zainicjalizowany"});
}

TEST_F(MergerQueueTest, AddPresentationAppendsOrInsertsAndRenumbers) {
    const fs::path d = deck("d.pptx", 2);
    struct Case {
        std::optional<int> order;
        const char* expected;
        int returned_order;
        const char* logged;
    };
    // An order of 3 or more, or none at all, appends and leaves the other orders untouched. A
    // smaller one inserts and renumbers the whole queue: order 1 puts the deck between A and B,
    // and B and C move on to 2 and 3. Order -1 resolves to 3 - 1 = 2.
    const Case cases[] = {
        // Appending keeps the order it was given, even past the end.
        {std::nullopt, "A0 B1 C2 d.pptx3", 3, "INFO: Dodano prezentację: d.pptx (2 slajdów) na pozycję 3"},
        {10, "A0 B1 C2 d.pptx10", 10, "INFO: Dodano prezentację: d.pptx (2 slajdów) na pozycję 10"},
        {1, "A0 d.pptx1 B2 C3", 1, "INFO: Dodano prezentację: d.pptx (2 slajdów) na pozycję 1"},
        {0, "d.pptx0 A1 B2 C3", 0, "INFO: Dodano prezentację: d.pptx (2 slajdów) na pozycję 0"},
        // The log quotes the order asked for, the item carries its position.
        {-1, "A0 B1 d.pptx2 C3", 2, "INFO: Dodano prezentację: d.pptx (2 slajdów) na pozycję -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Merger merger;
        merger.items = abc();
        // Created after the Merger, so the constructor's own message stays out of the comparison
        // with a single expected line.
        LogCapture log;
        // The returned item has to carry the final order: for a requested -1 it says 2, the same
        // as the item in the queue.
        const PresentationItem added = merger.add_presentation(d, c.order);
        EXPECT_EQ(shape(merger.items), c.expected);
        EXPECT_EQ(added.order, c.returned_order);
        EXPECT_EQ(added.slide_count, 2);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
    }
}

TEST_F(MergerQueueTest, AddPresentationThatCannotBeOpenedLeavesTheQueueAlone) {
    const fs::path empty = deck("empty.pptx", 0);
    Merger merger;
    merger.items = abc();
    LogCapture log;
    // Order 0 would put the deck at the front and shift the other items, so a queue touched before
    // the deck was opened would show in the shape below. The path appears twice in the message
    // because the outer error wraps the text of the inner one.
    EXPECT_EQ(error_of([&] { merger.add_presentation(empty, 0); }),
              caught(ErrorKind::InvalidValue, "Nie można otworzyć prezentacji " + empty.string() +
                                                  ": Prezentacja jest pusta: " + empty.string()));
    EXPECT_EQ(shape(merger.items), "A0 B1 C2");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MergerQueueTest, AddDividerSetsItsOrderToThePosition) {
    struct Case {
        std::optional<int> position;
        const char* expected;
        const char* logged;
    };
    // Appending at 7 leaves a gap after C2, since nothing is renumbered. Position -2 resolves to 3
    // - 2 = 1, yet the log still quotes -2.
    const Case cases[] = {
        {std::nullopt, "A0 B1 C2 X3", "INFO: Dodano przekładkę (typ: empty) na pozycję 3"},
        {7, "A0 B1 C2 X7", "INFO: Dodano przekładkę (typ: empty) na pozycję 7"},
        {0, "X0 A1 B2 C3", "INFO: Dodano przekładkę (typ: empty) na pozycję 0"},
        {-2, "A0 X1 B2 C3", "INFO: Dodano przekładkę (typ: empty) na pozycję -2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Merger merger;
        merger.items = abc();
        LogCapture log;
        // The order the divider arrives with does not count.
        merger.add_divider(Divider::create_empty(42, "X"), c.position);
        EXPECT_EQ(shape(merger.items), c.expected);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.logged});
    }
}

TEST_F(MergerQueueTest, RemoveItemRenumbersAndLogsTheItemAsItWas) {
    const fs::path a = deck("a.pptx", 1);
    Merger merger;
    // The item claims 7 slides although its file has one. The removal message must quote the 7
    // carried by the item.
    merger.items = {PresentationItem(a, 7, 0), labelled("", 1), labelled("C", 2)};
    LogCapture log;
    merger.remove_item(1);
    EXPECT_EQ(shape(merger.items), "a.pptx0 C1");
    // C moved from index 2 to 1 with the first removal and was renumbered, which is why index 1 is
    // valid again and the second message says order=1.
    merger.remove_item(1);
    merger.remove_item(0);
    EXPECT_TRUE(merger.items.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "INFO: Usunięto element z pozycji 1: Divider(empty, text='', order=1)",
                             "INFO: Usunięto element z pozycji 1: Divider(empty, text='C', order=1)",
                             "INFO: Usunięto element z pozycji 0: PresentationItem('a.pptx', 7 slajdów, order=0)",
                         }));
}

TEST_F(MergerQueueTest, IndexErrorsLeaveTheQueueAlone) {
    struct Case {
        std::vector<ItemType> start;
        std::function<void(Merger&)> call;
        std::string text;
    };
    // The upper bound in the message is the size minus one, so an empty queue reports "(0--1)":
    // from 0 to -1. Unlike insertion, removal and reordering give negative indexes no meaning from
    // the end.
    const Case cases[] = {
        {abc(), [](Merger& m) { m.remove_item(3); }, "Index 3 poza zakresem (0-2)"},
        {abc(), [](Merger& m) { m.remove_item(-1); }, "Index -1 poza zakresem (0-2)"},
        {{}, [](Merger& m) { m.remove_item(0); }, "Index 0 poza zakresem (0--1)"},
        {abc(), [](Merger& m) { m.reorder(3, 0); }, "from_index 3 poza zakresem"},
        {abc(), [](Merger& m) { m.reorder(-1, 0); }, "from_index -1 poza zakresem"},
        {abc(), [](Merger& m) { m.reorder(0, 3); }, "to_index 3 poza zakresem"},
        {abc(), [](Merger& m) { m.reorder(1, -1); }, "to_index -1 poza zakresem"},
        // from_index is tested first.
        {abc(), [](Merger& m) { m.reorder(5, 7); }, "from_index 5 poza zakresem"},
        {{}, [](Merger& m) { m.reorder(0, 0); }, "from_index 0 poza zakresem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Merger merger;
        merger.items = c.start;
        const std::string before = shape(merger.items);
        LogCapture log;
        // The comparison covers both the kind of error and its full text; the two checks after it
        // establish that a rejected call neither changes the queue nor logs.
        EXPECT_EQ(error_of([&] { c.call(merger); }), caught(ErrorKind::OutOfRange, c.text));
        EXPECT_EQ(shape(merger.items), before);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(MergerQueueTest, ReorderMovesOneItemAndRenumbers) {
    struct Case {
        int from;
        int to;
        const char* expected;
    };
    // The target is the item's index after the move. For {0, 2}, taking A out leaves B C, and
    // inserting at 2 gives B C A. The {1, 1} case moves nothing but must still renumber and log.
    const Case cases[] = {
        {0, 2, "B0 C1 A2"}, {2, 0, "C0 A1 B2"}, {0, 1, "B0 A1 C2"},
        {1, 2, "A0 C1 B2"}, {1, 1, "A0 B1 C2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Merger merger;
        // Orders out of step with the positions show that the move renumbers everything.
        merger.items = {labelled("A", 5), labelled("B", 5), labelled("C", 5)};
        LogCapture log;
        merger.reorder(c.from, c.to);
        EXPECT_EQ(shape(merger.items), c.expected);
        EXPECT_EQ(log.lines, std::vector<std::string>{"INFO: Przeniesiono element z pozycji " +
                                                      std::to_string(c.from) + " na " + std::to_string(c.to)});
    }
}

TEST_F(MergerQueueTest, CountsAndDictionaryUseTheCarriedSlideCounts) {
    // The files have one slide each; the items carry the counts the front end sent.
    const fs::path a = deck("a.pptx", 1);
    const fs::path b = deck("b.pptx", 1);
    Merger merger;
    merger.items = {PresentationItem(a, 12, 0), Divider::create_empty(1, "Dalej"), PresentationItem(b, 5, 2),
                    Divider(3, "empty")};
    // The total is 12 + 5 carried slides plus one for each of the two dividers, 19 in all;
    // counting the slides in the files would give 4.
    EXPECT_EQ(merger.get_total_slides(), 19);
    EXPECT_EQ(merger.get_presentation_count(), 2);
    EXPECT_EQ(merger.get_divider_count(), 2);
    EXPECT_EQ(merger.debug_text(), "Merger(4 items: 2 prezentacji, 2 przekładek)");

    // The divider created without text has no text, fontSize or fontBold entry at all, rather than
    // empty ones.
    const core::Dict expected = {
        {"items",
         {
             {{"type", "presentation"}, {"path", a.string()}, {"filename", "a.pptx"}, {"slides", 12}, {"order", 0}},
             {{"type", "divider"}, {"dividerType", "empty"}, {"order", 1}, {"backgroundColor", "FFFFFF"},
              {"text", "Dalej"}, {"fontSize", 44}, {"fontBold", true}},
             {{"type", "presentation"}, {"path", b.string()}, {"filename", "b.pptx"}, {"slides", 5}, {"order", 2}},
             {{"type", "divider"}, {"dividerType", "empty"}, {"order", 3}, {"backgroundColor", "FFFFFF"}},
         }},
        {"total_slides", 19},
        {"presentation_count", 2},
        {"divider_count", 2},
    };
    // Comparing the dumped text makes the order of the keys count as well as their values.
    EXPECT_EQ(merger.to_dict().dump(), expected.dump());

    const Merger empty;
    EXPECT_EQ(empty.to_dict().dump(),
              R"({"items":[],"total_slides":0,"presentation_count":0,"divider_count":0})");
    EXPECT_EQ(empty.debug_text(), "Merger(0 items: 0 prezentacji, 0 przekładek)");
}

}  // namespace
