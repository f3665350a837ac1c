// The platform-independent part of the automation layer: value kinds and property chains.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "automation/object.hpp"

namespace {

using automation::Value;

TEST(AutomationValue, KeepsTheKindItWasGiven) {
    // bool must not become an integer nor an integer a real: PowerPoint reads 1 and true differently
    // for its tri-state parameters.
    EXPECT_EQ(Value(true).type_name(), "wartość logiczna");
    EXPECT_EQ(Value(12).type_name(), "liczba całkowita");
    // An unsigned size counts as the same integer kind as an int.
    EXPECT_EQ(Value(std::size_t{12}).type_name(), "liczba całkowita");
    EXPECT_EQ(Value(2.5f).type_name(), "liczba rzeczywista");
    // A string literal converts to bool more readily than to std::string, so this would show a
    // text that had turned into a truth value.
    EXPECT_EQ(Value("tekst").type_name(), "tekst");
    EXPECT_EQ(Value().type_name(), "brak wartości");
    // A null object pointer is the same kind as no value at all, not an object.
    EXPECT_EQ(Value(automation::ObjectPtr()).type_name(), "brak wartości");
}

// 960.0 has no fraction and becomes 960, while 2.5 would lose its half and throws. Truth values
// and digits in a text are not taken for numbers.
TEST(AutomationValue, NumbersConvertOnlyWithoutLoss) {
    EXPECT_EQ(Value(960.0).as_int(), 960);
    EXPECT_EQ(Value(12).as_double(), 12.0);
    try {
        (void)Value(2.5).as_int();
        FAIL() << "2.5 became an integer";
    } catch (const automation::Error& error) {
        EXPECT_STREQ(error.what(), "Oczekiwano wartości typu: liczba całkowita, otrzymano: liczba rzeczywista (2.5)");
    }
    EXPECT_THROW((void)Value(true).as_int(), automation::Error);
    EXPECT_THROW((void)Value("1").as_double(), automation::Error);
    EXPECT_THROW((void)Value().as_object(), automation::Error);
}

// An object whose properties are plain values or other such objects.
class Bag : public automation::Object {
public:
    // An unknown name throws std::out_of_range here, not automation::Error, so a misspelt link
    // would not pass for the error the tests expect.
    Value get(const std::string& name) override { return values.at(name); }
    void set(const std::string& name, const Value& value) override { values[name] = value; }
    Value call(const std::string& name, const automation::Args&, const automation::NamedArgs&) override {
        throw automation::Error("no method " + name);
    }
    // Public, so that a test can fill in properties and look at them without going through a path.
    std::map<std::string, Value> values;
};

TEST(AutomationPath, WalksThroughObjectsAndNamesTheLinkThatIsNotOne) {
    auto root = std::make_shared<Bag>();
    auto page_setup = std::make_shared<Bag>();
    root->values["PageSetup"] = page_setup;
    root->values["Count"] = 3;

    // Reads PageSetup from the root, then sets SlideWidth on the object found there; the next line
    // looks into page_setup itself to prove it.
    automation::set_path(*root, "PageSetup.SlideWidth", 720.0);
    EXPECT_EQ(page_setup->values.at("SlideWidth"), Value(720.0));
    EXPECT_EQ(automation::get_path(*root, "PageSetup.SlideWidth"), Value(720.0));
    EXPECT_EQ(automation::get_path(*root, "Count"), Value(3));
    EXPECT_EQ(automation::get_object(*root, "PageSetup"), page_setup);

    try {
        automation::get_path(*root, "Count.Value");
        FAIL() << "a number was walked through";
    } catch (const automation::Error& error) {
        // The message names the link that failed and its value, not the whole path.
        EXPECT_STREQ(error.what(), "Właściwość Count nie jest obiektem (3)");
    }
    // For get_object the last link must be an object as well, though get_path returns the same 3
    // without complaint.
    EXPECT_THROW(automation::get_object(*root, "Count"), automation::Error);
}

}  // namespace
