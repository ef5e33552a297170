// The installation result file INSTSTS.JSON, damaged: the reader gives the
// "ecd" of the file or fails with 555 and leaves the result alone.
#include <cstring>

#include "mutation/mutation_fixture.h"
#include "product/installer/installation_result_reader.h"
#include "product/installer/installer_run.h"

using namespace mutation;

namespace {

// A valid result with ecd 110 among values of every JSON kind (strings, an empty string, an array,
// a nested object, true, null, a negative exponent), so that the mutations reach each kind.
const char kResult[] =
    "{\"app\":1,\"dtl\":\"Installation completed.\",\"ecd\":110,\"hr\":\"\","
    "\"steps\":[1,2,{\"a\":true,\"b\":null}],\"t\":-3.5e2}";

// Preset into both outputs, so any write the reader makes is seen.
const DWORD kUntouched = 0xA5A5A5A5;

class InstallationResultMutationTest : public MutationTest {
 protected:
  void SetUp() override {
    MutationTest::SetUp();
    path_ = folder_.File(L"INSTSTS.JSON");
    // Noted as absent before the installer ran: every file there now is its.
    std::memset(&before_, 0, sizeof before_);
    wcscpy(before_.path, path_.c_str());
    before_.known = true;
    before_.present = false;
  }

  // Reads path; on success *result holds the "ecd".
  bool Read(DWORD* result, DWORD* error) {
    return ReadInstallationResult(path_.c_str(), before_, result, error);
  }

  std::wstring path_;
  ResultFileState before_;
};

// The numbers that follow an "ecd" key in the text, as written there.
std::vector<std::string> EcdTexts(const Bytes& bytes) {
  // Scans the raw bytes rather than parsing them: after each literal "ecd" it skips blanks and
  // colons and takes the run of number characters; for "ecd": 1.0 it yields "1.0".
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> numbers;
  for (size_t at = text.find("\"ecd\""); at != std::string::npos;
       at = text.find("\"ecd\"", at + 1)) {
    size_t i = at + 5;
    while (i < text.size() && std::strchr(" \t\r\n:", text[i]) != nullptr) ++i;
    size_t end = i;
    while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr) ++end;
    // An empty text is kept too, standing for an ecd with no number after it.
    numbers.push_back(text.substr(i, end - i));
  }
  return numbers;
}

TEST_F(InstallationResultMutationTest, DamagedResultFileGivesItsEcdOr555) {
  // Variants of kResult shaped as JSON, from a fixed seed for this test.
  VariantSet set(Bytes(kResult, kResult + std::strlen(kResult)), Shape::kJson, 0x5EED0201,
                 RandomVariantCount(300));
  UntouchedPlaces places({folder_.path()});
  RunVariants("INSTSTS.JSON", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(path_, variant.bytes)) << label;
    DWORD result = kUntouched;
    DWORD error = kUntouched;
    // A refused variant must report the unreadable code and leave the result at kUntouched.
    if (!Read(&result, &error)) {
      EXPECT_EQ(INSTALLER_RESULT_UNREADABLE, error) << label;
      EXPECT_EQ(kUntouched, result) << label;
      return;
    }
    // On success the error is set to 0, not left untouched.
    EXPECT_EQ(0u, error) << label;
    // An unsigned number that the file gives for "ecd" (the last one counts
    // when there are more; an escaped key cannot be found this way).
    const std::vector<std::string> texts = EcdTexts(variant.bytes);
    // With no literal "ecd" in the bytes, for instance an escaped key, the value cannot be
    // checked, and success alone is accepted.
    if (texts.empty()) return;
    bool found = false;
    for (const std::string& text : texts) {
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      // Any ecd text whose number equals the result passes, so "110", "1.1e2" and "110.0" all
      // match 110.
      found = found || (!text.empty() && number == static_cast<double>(result));
    }
    EXPECT_TRUE(found) << label << ": ecd " << result;
  });
}

// Documents whose reading is decided, each with its end.
TEST_F(InstallationResultMutationTest, NamedDocumentsEndAsDocumented) {
  // Arrays nested 100000 deep, which must end in failure.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // After a valid ecd come 5000 open braces, then a quote that opens a string never closed,
  // because the 5000 closing braces fall inside it.
  const std::string deepInEcd =
      "{\"ecd\":1,\"x\":" + std::string(5000, '{') + "\"" + std::string(5000, '}');
  // 4294967295, the largest DWORD, passes and one more fails; 1.0 counts as whole; a second ecd
  // replaces the first; comments are read; text after the object is ignored; UTF-16 and a UTF-8
  // byte-order mark are refused.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    DWORD result;
  } cases[] = {
      {"ecd 1", "{\"ecd\":1}", true, 1},
      {"ecd at the limit", "{\"ecd\":4294967295}", true, 4294967295u},
      {"ecd past the limit", "{\"ecd\":4294967296}", false, 0},
      {"ecd negative", "{\"ecd\":-1}", false, 0},
      {"ecd fraction", "{\"ecd\":1.5}", false, 0},
      {"ecd whole as a fraction", "{\"ecd\":1.0}", true, 1},
      {"ecd text", "{\"ecd\":\"1\"}", false, 0},
      {"ecd true", "{\"ecd\":true}", false, 0},
      {"ecd null", "{\"ecd\":null}", false, 0},
      {"ecd huge", "{\"ecd\":1e400}", false, 0},
      {"no ecd", "{\"app\":1}", false, 0},
      {"empty object", "{}", false, 0},
      {"empty array", "[]", false, 0},
      {"bare number", "110", false, 0},
      {"empty file", "", false, 0},
      {"one blank", " ", false, 0},
      {"comments", "/* result */ {\"ecd\":110 // last\n}", true, 110},
      {"second ecd wins", "{\"ecd\":1,\"ecd\":110}", true, 110},
      {"text after the object is not read", "{\"ecd\":110}garbage", true, 110},
      {"nested one hundred thousand deep", deep, false, 0},
      {"deep value beside ecd", deepInEcd, false, 0},
      {"UTF-16", std::string("{\0\"\0e\0c\0d\0\"\0:\0001\0}\0", 20), false, 0},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF{\"ecd\":1}", false, 0},
      {"larger than the reader takes",
       "{\"ecd\":1,\"pad\":\"" + std::string(kResultFileMaxSize, 'x') + "\"}", false, 0},
      {"at the size limit",
       "{\"ecd\":7,\"p\":\"" + std::string(kResultFileMaxSize - 16, 'x') + "\"}", true, 7},
  };
  // The at-the-limit text is 14 + (kResultFileMaxSize - 16) + 2 bytes, exactly kResultFileMaxSize;
  // the larger one is kResultFileMaxSize + 18.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteVariantFile(path_, Bytes(c.text.begin(), c.text.end()))) << c.what;
    DWORD result = kUntouched;
    DWORD error = kUntouched;
    // Success must clear the error to 0 and store the case's ecd; failure must set the unreadable
    // code and leave the result at kUntouched.
    EXPECT_EQ(c.ok, Read(&result, &error)) << c.what;
    EXPECT_EQ(c.ok ? 0u : static_cast<DWORD>(INSTALLER_RESULT_UNREADABLE), error) << c.what;
    EXPECT_EQ(c.ok ? c.result : kUntouched, result) << c.what;
  }
}

}  // namespace
