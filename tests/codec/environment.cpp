// Every codec test runs with cp1252 as the system code page, whatever the locale.
#include "codec/textfile.h"

#include <gtest/gtest.h>

namespace {

class CodecEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tavolin::EditorOptions().DefaultCodePage = tavolin::eidCP1252; }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CodecEnvironment);

} // namespace
