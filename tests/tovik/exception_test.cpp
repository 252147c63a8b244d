/*
 * Checks how exceptions get their text and how they are reported. An exception formats its message
 * when what() is first called and keeps it; error info objects build theirs by chaining own text,
 * inner error and subject into a buffer of given size. The report and throw routines write a
 * record of type, place and message to the exception channel, which the tests capture for as long
 * as a CapturedChannel lives. Some tests change state of the whole process, such as the assertion
 * handler, the break flag and the current allocator, and put it back before they end.
 */
#include "tovik/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/tovik/log_capture.h"
#include "tovik/allocator.h"

namespace {

using tovik_test::CapturedChannel;

// Adds nothing, so its message can only come from the type name, which must be that of the derived
// class.
struct NoTextException : tovik::Exception {};

// No text, null and empty text all fall back to the name of the actual type. The factory message
// names the type asked for but leaves out the number passed with it.
TEST(ExceptionTest, MessageFromTextOrTypeName) {
    const std::string long_text(3000, 'x');
    struct Case {
        const char* label;
        // Each function copies the text into a std::string while the temporary exception is still
        // alive; a pointer from what() would dangle after the return.
        std::string (*what)();
        std::string expected;
    } cases[] = {
        {"default", [] { return std::string(tovik::Exception().what()); }, "tovik::Exception"},
        {"null text", [] { return std::string(tovik::Exception(static_cast<const char*>(nullptr)).what()); },
         "tovik::Exception"},
        {"empty text", [] { return std::string(tovik::Exception("").what()); }, "tovik::Exception"},
        {"derived, no text", [] { return std::string(NoTextException().what()); }, "(anonymous namespace)::NoTextException"},
        {"text", [] { return std::string(tovik::Exception("NOT IMPLEMENTED").what()); }, "NOT IMPLEMENTED"},
        {"factory", [] { return std::string(tovik::FactoryExc("tovik::game::Obj", 7).what()); },
         "Factory<tovik::game::Obj> not found"},
        {"io failure", [] { return std::string(tovik::io::Failure().what()); }, "i/o error"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.what(), c.expected) << c.label;

    tovik::Exception cut(long_text.c_str());
    // 3000 characters are cut to 2047, which with the closing zero makes 2048 bytes.
    EXPECT_EQ(std::string(cut.what()), long_text.substr(0, 2047));
    // Copied after what() has run, so the copy must give the same cut text.
    tovik::Exception copy(cut);
    EXPECT_EQ(std::string(copy.what()), long_text.substr(0, 2047));
}

struct CountingException : tovik::Exception {
    // Mutable because format_message is const.
    mutable int formats = 0;
    void format_message(char* buffer) const override {
        ++formats;
        std::strcpy(buffer, "formatted");
    }
};

TEST(ExceptionTest, WhatFormatsOnceAndKeepsTheText) {
    CountingException e;
    const char* first = e.what();
    const char* second = e.what();
    // Compares the pointers, not the characters: the second call must return the same stored text.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "formatted");
    EXPECT_EQ(e.formats, 1);
}

// Nothing is put between the own text and the inner one, so a message that needs a separator has
// to carry it. The subject comes last, in quotes and parentheses.
TEST(ErrorInfoTest, ChainReadsOwnTextInnerTextThenSubject) {
    tovik::SystemErrorInfo system(ENOENT);
    tovik::TextualErrorInfo info("open failed", "data/a.xml", &system);
    char out[256];
    const std::size_t n = info.format(out, sizeof out);
    const std::string expected = std::string("open failed") + std::strerror(ENOENT) + " ('data/a.xml')";
    EXPECT_EQ(std::string(out), expected);
    // The result is the length without the closing zero.
    EXPECT_EQ(n, expected.size());

    // A failure built from the info takes the whole chain as its message.
    tovik::io::Failure failure(info);
    EXPECT_EQ(std::string(failure.what()), expected);
}

TEST(ErrorInfoTest, FormatNeverWritesPastTheBuffer) {
    tovik::TextualErrorInfo info("0123456789", "subject");
    char out[8];
    // Fills the buffer with a marker, so a write beyond the size passed in would show.
    std::memset(out, '#', sizeof out);
    // A size of 5 leaves room for 4 characters and the closing zero at out[4]; out[5] must still
    // hold the marker.
    EXPECT_EQ(info.format(out, 5), 4u);
    EXPECT_STREQ(out, "0123");
    EXPECT_EQ(out[5], '#');

    // Own text fits, the subject is cut to the room left.
    char small[14];
    // 14 bytes hold 13 characters: the 10 digits and the 3 of " ('". The subject itself no longer
    // fits.
    EXPECT_EQ(info.format(small, sizeof small), 13u);
    EXPECT_STREQ(small, "0123456789 ('");

    // With no buffer or no room there is not even space for the closing zero, and the length is 0.
    EXPECT_EQ(info.format(nullptr, 10), 0u);
    EXPECT_EQ(info.format(out, 0), 0u);
}

TEST(ErrorInfoTest, SystemCodeZeroTakesTheLastError) {
    // Set right before the info is made, since other library calls in between could change errno.
    errno = EACCES;
    tovik::SystemErrorInfo info;
    EXPECT_EQ(info.code(), static_cast<std::uint32_t>(EACCES));
    std::ostringstream out;
    out << info;
    EXPECT_EQ(out.str(), std::strerror(EACCES));
}

// The place is built from two optional parts, "file(line) : " and "function : ". Null and empty
// count the same, and without a file the line number goes too, so 88 does not appear.
TEST(ReportExceptionTest, RecordShowsTypeLocationAndMessage) {
    struct Case {
        tovik::SourceLocation location;
        std::string second_line;
    } cases[] = {
        {{"tovik/stream", 75, "tovik::io::Stream::throw_failure_"},
         "    tovik/stream(75) : tovik::io::Stream::throw_failure_ : "},
        {{"", 88, "f"}, "    f : "},
        {{nullptr, 88, "f"}, "    f : "},
        {{"a.cpp", 3, ""}, "    a.cpp(3) : "},
        {{"a.cpp", 3, nullptr}, "    a.cpp(3) : "},
        {{nullptr, 0, nullptr}, "    "},
    };
    for (const Case& c : cases) {
        CapturedChannel log(tovik::exception_channel());
        // False tells the caller not to stop in the debugger.
        EXPECT_FALSE(tovik::report_exception(c.location, std::runtime_error("bad file")));
        EXPECT_EQ(log.text(), "std::runtime_error\n" + c.second_line + "\n    bad file\n");
    }
}

// Each routine writes its record before it throws, so the channel holds all four in the order of
// the calls, each under its own exception type.
TEST(ReportExceptionTest, ThrowRoutinesReportThenThrow) {
    CapturedChannel log(tovik::exception_channel());
    const tovik::SourceLocation here{"game.cpp", 12, "load"};
    EXPECT_THROW(tovik::throw_runtime_error(here, "no level"), std::runtime_error);
    EXPECT_THROW(tovik::throw_domain_error(here, std::string("not a number")), std::domain_error);
    EXPECT_THROW(tovik::throw_logic_error(here, "There is no control installed."), std::logic_error);
    try {
        tovik::throw_factory_exception(here, "Obj", 3);
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const tovik::FactoryExc& e) {
        EXPECT_STREQ(e.what(), "Factory<Obj> not found");
    }
    EXPECT_EQ(log.text(),
              "std::runtime_error\n    game.cpp(12) : load : \n    no level\n"
              "std::domain_error\n    game.cpp(12) : load : \n    not a number\n"
              "std::logic_error\n    game.cpp(12) : load : \n    There is no control installed.\n"
              "tovik::FactoryExc\n    game.cpp(12) : load : \n    Factory<Obj> not found\n");
}

// This routine takes no source location and throws without reporting, so the channel stays empty.
TEST(ReportExceptionTest, ThrowExceptionLeavesNoRecord) {
    CapturedChannel log(tovik::exception_channel());
    try {
        tovik::throw_exception("NOT IMPLEMENTED");
        FAIL();
    } catch (const tovik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    EXPECT_EQ(log.text(), "");
}

namespace here_test {
// Gives a real compiler-made function name with a namespace, a template argument and a parameter,
// for the checks at the end of the next test.
template <class T>
struct Box {
    static tovik::SourceLocation where(int) { return TOVIK_HERE; }
};
}  // namespace here_test

// The return type, the parameters and what follows them are dropped. A plain cut at the first
// blank or parenthesis would not do: "a::b<c d>" has a blank inside its template arguments,
// "operator()" has parentheses in its name, and "operator unsigned int" has blanks in it.
TEST(ReportExceptionTest, FunctionsShowTheirQualifiedName) {
    struct Case {
        const char* function;
        const char* shown;
    } cases[] = {
        {"tovik::io::Stream::throw_failure_", "tovik::io::Stream::throw_failure_"},
        {"bool tovik::File::open(const char*, int)", "tovik::File::open"},
        {"std::map<int, std::basic_string<char> > a::b<c d>::f(int) const", "a::b<c d>::f"},
        {"void a::B::operator()(int)", "a::B::operator()"},
        {"a::C::operator unsigned int() const", "a::C::operator unsigned int"},
        {"a::C::operator std::map<int, long>() const", "a::C::operator std::map<int, long>"},
        {"bool a::C::operator==(const a::C&) const", "a::C::operator=="},
        // clang's form: the anonymous namespace in parentheses, template arguments filled in.
        {"static tovik::SourceLocation (anonymous namespace)::here_test::Box<int>::where(int) [T = int]",
         "(anonymous namespace)::here_test::Box<int>::where"},
        {"void (anonymous namespace)::f()", "(anonymous namespace)::f"},
        {"main", "main"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tovik::function_display_name(c.function), c.shown) << c.function;
    // Null is taken as an empty name, as a source location may have no function.
    EXPECT_EQ(tovik::function_display_name(nullptr), "");
#if defined(__clang__)
    EXPECT_EQ(tovik::function_display_name(here_test::Box<int>::where(0).function),
              "(anonymous namespace)::here_test::Box<int>::where");
#else
    // Here the template parameter keeps its name T, and the anonymous namespace is written in
    // braces.
    EXPECT_EQ(tovik::function_display_name(here_test::Box<int>::where(0).function),
              "{anonymous}::here_test::Box<T>::where");
#endif
}

// Globals, because the handler is a plain function pointer and cannot carry state of its own.
int g_handler_calls = 0;
int g_handler_answer = 1;
int answering_handler(const tovik::SourceLocation&, const char*) {
    ++g_handler_calls;
    return g_handler_answer;
}

// The first call has the flag off: the handler would answer 0 for Retry, yet it is not asked and
// the result is false. With the flag on, 0 gives true and 1 gives false.
TEST(ReportExceptionTest, AssertionDialogOnlyWhileBreakOnExceptions) {
    CapturedChannel log(tovik::exception_channel());
    tovik::set_assertion_handler(&answering_handler);
    g_handler_calls = 0;
    g_handler_answer = 0;
    EXPECT_FALSE(tovik::report_exception({}, std::runtime_error("x")));
    EXPECT_EQ(g_handler_calls, 0);

    tovik::break_on_exceptions = true;
    EXPECT_TRUE(tovik::report_exception({}, std::runtime_error("x")));  // Retry: stop in the debugger
    g_handler_answer = 1;
    EXPECT_FALSE(tovik::report_exception({}, std::runtime_error("x")));  // Ignore: go on
    // The flag and the handler act on every later report in the process, so both are reset here.
    tovik::break_on_exceptions = false;
    tovik::set_assertion_handler(nullptr);
    // Only the two calls made with the flag on reached the handler.
    EXPECT_EQ(g_handler_calls, 2);
}

// The check returns its condition as a bool and writes only when it fails, so the first one leaves
// no line. The failed one is logged by the text of its expression, "player".
TEST(SoftCheckTest, ExpectWritesOnTheUnnamedErrorChannel) {
    CapturedChannel log(tovik::unnamed_error_channel());
    const void* player = nullptr;
    EXPECT_TRUE(TOVIK_EXPECT(1 + 1 == 2));
    EXPECT_FALSE(TOVIK_EXPECT(player));
    tovik::begin_expect() << "Empty value for Vector2I in skin_common. skin_path = " << "menu/game" << std::endl;
    EXPECT_EQ(log.text(),
              "EXPECT: player\n"
              "EXPECT: Empty value for Vector2I in skin_common. skin_path = menu/game\n");
}

// Plays exhausted memory by returning null. It never gives out a block, so freeing has nothing to
// do.
struct FailingAllocator : tovik::Allocator {
    void* allocate_raw(std::size_t) override { return nullptr; }
    void free_raw(void*) override {}
};

TEST(AllocatorTest, ExhaustionIsReportedAndThrown) {
    CapturedChannel log(tovik::exception_channel());
    void* block = tovik::Allocator::allocate(16);
    ASSERT_NE(block, nullptr);
    // Freed before the swap below, while the allocator that gave the block is still the current
    // one.
    tovik::Allocator::free(block);

    FailingAllocator failing;
    // Setting an allocator returns the one before it, which is kept to be put back.
    tovik::Allocator* previous = tovik::Allocator::current(&failing);
    try {
        tovik::Allocator::allocate(16);
        FAIL();
    } catch (const tovik::Exception& e) {
        EXPECT_STREQ(e.what(), "Allocator: Memory allocation failed.");
    }
    // Put back before failing goes out of scope, or the process would keep a pointer to a dead
    // object.
    tovik::Allocator::current(previous);
    // The record names the place inside the allocator, not the caller that asked for memory.
    EXPECT_EQ(log.text(),
              "tovik::Exception\n    tovik/allocator.cpp(25) : tovik::Allocator::allocate : \n"
              "    Allocator: Memory allocation failed.\n");
}

}  // namespace
