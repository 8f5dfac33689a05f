// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/FormPost.h"

#include <string>

#include <QStringList>

#include <gtest/gtest.h>

#include "core/platform/HttpError.h"
#include "support/QtPrinters.h"
#include "support/RawListener.h"

namespace {

using zorvane::platform::FormPost;
using zorvane::platform::HttpError;
using zorvane::testing::RawListener;
using namespace std::chrono_literals;

// One formEncode case: the text and the exact bytes expected for it.
struct EncodeCase
{
    const char* name;
    QString text;
    QByteArray encoded;
};

class FormEncode : public ::testing::TestWithParam<EncodeCase>
{};

TEST_P(FormEncode, KeepsLettersDigitsAndFourMarksEscapesTheRest)
{
    EXPECT_EQ(FormPost::formEncode(GetParam().text), GetParam().encoded);
}

// Letters, digits and * - . _ stay as they are, and a blank becomes '+'. Everything else is
// percent-escaped byte by byte from its UTF-8 form, in upper-case hex: '~' becomes %7E, "中" three
// escapes, the emoji four.
INSTANTIATE_TEST_SUITE_P(
    Values, FormEncode,
    ::testing::Values(EncodeCase{"empty", QString(), QByteArray()},
                      EncodeCase{"kept", QStringLiteral("AZaz09*-._"), "AZaz09*-._"},
                      EncodeCase{"blank", QStringLiteral("a b"), "a+b"},
                      EncodeCase{"encoded_param", QStringLiteral("==MQ"), "%3D%3DMQ"},
                      EncodeCase{"base64_marks", QStringLiteral("+/"), "%2B%2F"},
                      EncodeCase{"cr_lf", QStringLiteral("\r\n"), "%0D%0A"},
                      EncodeCase{"others", QStringLiteral("~&%"), "%7E%26%25"},
                      EncodeCase{"utf8_bytes_upper_case", QStringLiteral("中"), "%E4%B8%AD"},
                      EncodeCase{"emoji", QStringLiteral("😀"), "%F0%9F%98%80"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first '=' splits a line: in "GetType===MQ" the name is GetType and the value "==MQ",
// which encodes to %3D%3DMQ.
TEST(FormPost, EncodesEachLineAtItsFirstEqualsSign)
{
    EXPECT_EQ(FormPost::encodeForm({QStringLiteral("GetType===MQ"), QStringLiteral("Value1=JjYW")}),
              "GetType=%3D%3DMQ&Value1=JjYW");
    EXPECT_EQ(FormPost::encodeForm({QStringLiteral("GetType===MQ"), QStringLiteral("Value1=")}),
              "GetType=%3D%3DMQ&Value1=");
    // A line with no '=' is sent as its encoded text alone; an empty list gives an empty body.
    EXPECT_EQ(FormPost::encodeForm({QStringLiteral("a b=c d"), QStringLiteral("bare")}),
              "a+b=c+d&bare");
    EXPECT_EQ(FormPost::encodeForm({}), "");
}

TEST(FormPost, PostsTheEncodedFormAndReturnsTheReply)
{
    // The listener answers any request with this fixed 200 reply and keeps the raw bytes it
    // received.
    RawListener listener(RawListener::reply("HTTP/1.1 200 OK", "[{}]"));
    const FormPost form;
    EXPECT_EQ(form.post(QByteArray::fromStdString(listener.url("/PellowinSearch")),
                        {QStringLiteral("GetType===MQ"), QStringLiteral("Value1=JjYW")}),
              "[{}]");

    ASSERT_EQ(listener.requests().size(), 1u);
    const std::string wire = listener.requests().front();
    // rfind from position 0 checks a prefix; unlike HttpClient's GET and POST, FormPost speaks
    // HTTP/1.1.
    EXPECT_EQ(wire.rfind("POST /PellowinSearch HTTP/1.1\r\n", 0), 0u) << wire;
    EXPECT_NE(wire.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << wire;
    // The body is whatever follows the blank line that ends the headers.
    EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), "GetType=%3D%3DMQ&Value1=JjYW");
}

TEST(FormPost, RaisesOnAnErrorStatus)
{
    RawListener listener(RawListener::reply("HTTP/1.1 500 Internal Server Error", "no"));
    const FormPost form;
    // Without the throw, ADD_FAILURE marks the test failed; an exception of another type would
    // leave the test uncaught.
    try {
        form.post(QByteArray::fromStdString(listener.url("/PellowinSearch")), {});
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_NE(std::string(error.what()).find("HTTP 500"), std::string::npos);
    }
}

TEST(FormPost, RaisesWhenTheReplyStalls)
{
    // An empty reply means the listener never answers, so only the 300 ms read timeout ends the
    // post.
    RawListener silent{std::string()};
    FormPost form;
    form.setReadTimeout(300ms);
    EXPECT_THROW(form.post(QByteArray::fromStdString(silent.url("/PellowinSearch")),
                           {QStringLiteral("Value1=")}),
                 HttpError);
}

} // namespace
