// The suite record from JAD and manifest texts, versions, and the attribute family that the
// menus and the push registry read. Expected values are worked out by hand from the line
// rules.
#include "java/suite/suite_record.h"

#include <gtest/gtest.h>

#include <string>

#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "java/vm/jar_testutil.h"

namespace {

// Reads up to the first zero unit, so it depends on the terminator kept in each record array. A
// cut value therefore shows up as its stored length, not as the array's size.
template <std::size_t N>
std::u16string str(const std::array<char16_t, N>& a) {
  return std::u16string(a.data());
}

std::u16string u(const std::string& s) { return utf8_to_u16(s); }

// The baseline JAD that parses completely. Tests append lines to it, and a later line with a
// non-empty value replaces an earlier one, as the appended MIDlet-Name lines show. The name comes
// first because one test cuts off the first line to supply its own.
const std::string kJad =
    "MIDlet-Name: Worm\nMIDlet-Version: 1.0.2\nMIDlet-Vendor: Orvel\nMIDlet-Jar-URL: Worm.jar\n"
    "MIDlet-Jar-Size: 4321\n";
// Name, version and vendor agree with kJad so that the two can be combined into one record. It
// ends with MIDlet-1, so tests can append further numbered lines.
const std::string kManifest =
    "MIDlet-Name: Worm\nMIDlet-Version: 1.0.2\nMIDlet-Vendor: Orvel\nMicroEdition-Profile: MIDP-1.0\n"
    "MicroEdition-Configuration: CLDC-1.0\nMIDlet-1: Worm, /w.png, Worm\n";

TEST(SuiteParse, LineRulesAndCompleteness) {
  struct Case {
    const char* what;
    std::string text;
    int mode;
    int result;
  };
  // Results are 0, -1 for a text that lacks something its mode needs, and -2 for a bad line. An
  // empty value leaves the Worm of kJad in place. Numbered MIDlets must run without a gap up to
  // the highest one, and MIDlet-16 lies beyond SUITE_MIDLETS_MAX, so it opens no gap. Carriage
  // returns and character 26 vanish even inside a name: "MIDlet-Na\rme" still sets the name.
  const Case cases[] = {
      {"good JAD", kJad, SUITE_MODE_JAD, 0},
      {"good manifest", kManifest, SUITE_MODE_MANIFEST, 0},
      {"space before the colon", "MIDlet-Name : Worm\n" + kJad, SUITE_MODE_JAD, -2},
      {"tab in a name", "X\tY: 1\n" + kJad, SUITE_MODE_JAD, -2},
      {"line without a colon", kJad + "garbage\n", SUITE_MODE_JAD, -2},
      {"empty name", ": x\n" + kJad, SUITE_MODE_JAD, -2},
      {"empty value is ignored", kJad + "MIDlet-Name:   \n", SUITE_MODE_JAD, 0},
      {"JAD needs the URL", "MIDlet-Name: W\nMIDlet-Version: 1.0\nMIDlet-Vendor: V\nMIDlet-Jar-Size: 3\n",
       SUITE_MODE_JAD, -1},
      {"JAD needs a size", "MIDlet-Name: W\nMIDlet-Version: 1.0\nMIDlet-Vendor: V\nMIDlet-Jar-URL: a\n",
       SUITE_MODE_JAD, -1},
      {"manifest lines do not count in a JAD", kManifest, SUITE_MODE_JAD, -1},
      {"JAD lines do not count in a manifest", kJad, SUITE_MODE_MANIFEST, -1},
      {"MIDlets 1 and 3 without 2", kManifest + "MIDlet-3: C, , c.C\n", SUITE_MODE_MANIFEST, -1},
      {"MIDlet 2 with one comma", kManifest + "MIDlet-2: B, b.B\n", SUITE_MODE_MANIFEST, -1},
      {"MIDlet 2 well formed", kManifest + "MIDlet-2: B, , b.B\n", SUITE_MODE_MANIFEST, 0},
      {"MIDlet 16 ignored", kManifest + "MIDlet-16: P, , p.P\n", SUITE_MODE_MANIFEST, 0},
      {"no MIDlet line", "MIDlet-Name: W\nMIDlet-Version: 1\nMIDlet-Vendor: V\nMicroEdition-Profile: M\n"
                         "MicroEdition-Configuration: C\n",
       SUITE_MODE_MANIFEST, -1},
      {"CR LF and character 26", "MIDlet-Na\rme: Worm\r\nMIDlet-Version: 1.0.2\x1a\r\nMIDlet-Vendor: Orvel\n"
                                 "MIDlet-Jar-URL: Worm.jar\nMIDlet-Jar-Size: 4321\x1a",
       SUITE_MODE_JAD, 0},
      {"blank lines skipped", "\n\n" + kJad + "\n\n", SUITE_MODE_JAD, 0},
  };
  for (const Case& c : cases) {
    // Left uninitialised here, since the parser zero-fills the record before it stores anything.
    SuiteRecord r;
    EXPECT_EQ(suite_descriptor_parse(u(c.text), c.mode, &r), c.result) << c.what;
  }
}

TEST(SuiteParse, FieldsLimitsAndCounts) {
  SuiteRecord r;
  // One character more than SUITE_NAME_COPY, so the final '9' has to be dropped.
  const std::string name36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  ASSERT_EQ(suite_descriptor_parse(u(kJad + "MIDlet-Name: " + name36 + "\nMIDlet-Data-Size: 1234567\n"
                                            "Orvel-MIDlet-Category: game\n\tMIDlet-Install-Notify: \t http://n \n"),
                                   SUITE_MODE_JAD, &r),
            SUITE_PARSE_SYNTAX);  // a tab before the name is part of the name
  ASSERT_EQ(suite_descriptor_parse(u(kJad + "MIDlet-Name: " + name36 + "\nMIDlet-Data-Size: 1234567\n"
                                            "Orvel-MIDlet-Category: game\nMIDlet-Install-Notify: \t http://n \n"),
                                   SUITE_MODE_JAD, &r),
            0);
  EXPECT_EQ(str(r.name), u(name36.substr(0, 35)));
  // 1234567 has seven digits, one over SUITE_DATA_SIZE_DIGITS, and gives 0 without failing the
  // parse.
  EXPECT_EQ(r.data_size, 0);
  // The category is compared with its case: "game" does not count, while "Game" below does.
  EXPECT_EQ(r.is_game, 0);
  EXPECT_EQ(r.jar_size, 4321);
  EXPECT_EQ(str(r.jar_url), u"Worm.jar");
  // Spaces and tabs on both sides of the value are removed.
  EXPECT_EQ(str(r.install_notify), u"http://n");
  // Six digits are just within the limit, so the number is kept.
  ASSERT_EQ(suite_descriptor_parse(u(kJad + "MIDlet-Data-Size: 123456\nOrvel-MIDlet-Category: Game\n"), 0, &r), 0);
  EXPECT_EQ(r.data_size, 123456);
  EXPECT_EQ(r.is_game, 1);

  ASSERT_EQ(suite_descriptor_parse(u(kManifest + "MIDlet-2: B, , b.B\nMIDlet-16: P, , p.P\n"), 1, &r), 0);
  // MIDlet-16 is skipped rather than clamped, so the count stays at 2 and not 15.
  EXPECT_EQ(r.midlet_count, 2);
  EXPECT_EQ(str(r.profile), u"MIDP-1.0");
  EXPECT_EQ(str(r.configuration), u"CLDC-1.0");
  // The count follows the highest line seen, well formed or not.
  ASSERT_EQ(suite_descriptor_parse(u(kManifest + "MIDlet-12: broken\n"), 1, &r), -1);
  // The record can be read after a failed parse: the count was stored although the result is -1.
  EXPECT_EQ(r.midlet_count, 12);
}

// "MIDlet-Info: " takes 13 characters and the value 587, which makes 600. After 512 stored and one
// lost, 87 letters remain; they form a line without a colon, hence the syntax error.
TEST(SuiteParse, LongLinesBreakAfter512Characters) {
  // 600 characters: 512 stored, the 513th lost, the rest read as a line of its own.
  const std::string value(600 - 13, 'v');
  SuiteRecord r;
  EXPECT_EQ(suite_descriptor_parse(u(kJad + "MIDlet-Info: " + value + "\n"), 0, &r), SUITE_PARSE_SYNTAX);
  // A line ending in a name-value pair after the cut is read as that pair.
  const std::string filler = "X-Fill: " + std::string(512 - 8, 'f');
  // The filler is exactly 512 characters, so '!' is the lost 513th and the name starts a fresh
  // line. The first line of kJad is cut off because its Worm would otherwise come later and
  // replace Cut.
  ASSERT_EQ(suite_descriptor_parse(u(filler + "!MIDlet-Name: Cut\n" + kJad.substr(kJad.find('\n') + 1)), 0, &r), 0);
  EXPECT_EQ(str(r.name), u"Cut");
}

// An overlong value is no error: 300 characters are cut to SUITE_URL_COPY, 254, and the parse
// still succeeds.
TEST(SuiteParse, AValueLongerThanTheRecordsFieldIsCut) {
  SuiteRecord r;
  const std::string url(300, 'u');
  ASSERT_EQ(suite_descriptor_parse(u(kJad + "MIDlet-Jar-URL: " + url + "\n"), 0, &r), 0);
  EXPECT_EQ(str(r.jar_url).size(), 254u);
}

std::vector<std::uint8_t> jar_with(const std::string& manifest) {
  return jvm::testutil::make_zip({{"META-INF/MANIFEST.MF", manifest, true}, {"a.class", "x", false}});
}

TEST(SuiteRecordBuild, FromJadJarOrBoth) {
  const std::vector<std::uint8_t> jad(kJad.begin(), kJad.end());
  // The replacement has the same length and touches the version alone, so a refusal of this JAD
  // beside the JAR comes from the version mismatch.
  const std::string jad_other_version_text = [] {
    std::string s = kJad;
    s.replace(s.find("1.0.2"), 5, "1.0.3");
    return s;
  }();
  const std::vector<std::uint8_t> jad_other(jad_other_version_text.begin(), jad_other_version_text.end());
  const auto jar = jar_with(kManifest + "MIDlet-Description: one\n");
  const auto jar_no_manifest = jvm::testutil::make_zip({{"a.class", "x", false}});
  // A manifest with a name but no version, vendor, profile, configuration or MIDlet line, so its
  // parse is incomplete.
  const auto jar_bad_manifest = jar_with("MIDlet-Name: Worm\n");
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* jad;
    const std::vector<std::uint8_t>* jar;
    int result;
    int midlets;
  };
  // A JAD without numbered MIDlet lines succeeds with a count of 0, while the JAR brings the 1 of
  // its manifest. When a JAR is given but its manifest is absent or incomplete, a good JAD does
  // not rescue the build.
  const Case cases[] = {
      {"nothing", nullptr, nullptr, -1, 0},
      {"JAD only", &jad, nullptr, 0, 0},
      {"JAR only", nullptr, &jar, 0, 1},
      {"both, differing only in the description", &jad, &jar, 0, 1},
      {"both, differing in version", &jad_other, &jar, -1, 0},
      {"JAR without manifest", nullptr, &jar_no_manifest, -1, 0},
      {"JAD and a JAR without manifest", &jad, &jar_no_manifest, -1, 0},
      {"JAD and an incomplete manifest", &jad, &jar_bad_manifest, -1, 0},
  };
  for (const Case& c : cases) {
    SuiteRecord r;
    // A stale value that must be overwritten: a build that left the count alone would show 99.
    r.midlet_count = 99;
    const int got = suite_record_build(c.jad ? c.jad->data() : nullptr, c.jad ? c.jad->size() : 0,
                                       c.jar ? c.jar->data() : nullptr, c.jar ? c.jar->size() : 0, &r);
    EXPECT_EQ(got, c.result) << c.what;
    if (got == 0) {
      EXPECT_EQ(str(r.name), u"Worm") << c.what;
      EXPECT_EQ(r.midlet_count, c.midlets) << c.what;
      // The profile can come from the manifest alone and the JAR size from the JAD alone, so a
      // record built from both has to carry both.
      EXPECT_EQ(str(r.profile), c.jar ? u"MIDP-1.0" : u"") << c.what;
      EXPECT_EQ(r.jar_size, c.jad ? 4321 : 0) << c.what;
    }
  }
  // A version mismatch leaves nothing of the JAD behind.
  SuiteRecord r;
  ASSERT_EQ(suite_record_build(jad_other.data(), jad_other.size(), jar.data(), jar.size(), &r), -1);
  EXPECT_EQ(str(r.name), u"");
  // A JAD text too large to decode.
  std::string huge = kJad + "X-Pad: " + std::string(DESCRIPTOR_TEXT_MAX, 'p') + "\n";
  EXPECT_EQ(suite_record_build(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size(), nullptr, 0, &r), -1);
}

// A line starting with a space or tab continues the one before, and that one character is dropped:
// "Wo", then " rm", gives "Worm". The MIDlet-1 line is split after its second comma, so its third
// part is found only if the lines were joined.
TEST(SuiteRecordBuild, ContinuationLinesOfTheManifestJoin) {
  const auto jar = jar_with(
      "MIDlet-Name: Wo\r\n rm\r\nMIDlet-Version: 1.0.2\nMIDlet-Vendor: Orvel\nMicroEdition-Profile: MIDP-1.0\n"
      "MicroEdition-Configuration: CLDC-1.0\nMIDlet-1: Worm, /w.png,\n\tWorm\n");
  SuiteRecord r;
  ASSERT_EQ(suite_record_build(nullptr, 0, jar.data(), jar.size(), &r), 0);
  EXPECT_EQ(str(r.name), u"Worm");
  DescriptorText* d = descriptor_from_jar(jar.data(), jar.size());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(descriptor_attr_n_third(d, "MIDlet-", 1)), u"Worm");
  // The attribute was copied into a string above, before the descriptor is released.
  descriptor_free(d);
}

TEST(Versions, ParseAndCompare) {
  struct Case {
    const char* text;
    int ok, major, minor, micro;
  };
  // A major number may have three digits, minor and micro two, and at least one dot is needed. An
  // empty part counts as 0, so "1..3" is 1.0.3.
  const Case cases[] = {
      {"1.0", 1, 1, 0, 0},     {"1.0.0", 1, 1, 0, 0},  {"123.45.67", 1, 123, 45, 67}, {"1.", 1, 1, 0, 0},
      {".5", 1, 0, 5, 0},      {"1..3", 1, 1, 0, 3},   {"1234.0", 0, -1, -1, -1},     {"1.123", 0, -1, -1, -1},
      {"1.0.123", 0, -1, -1, -1}, {"1", 0, -1, -1, -1}, {"", 0, -1, -1, -1},          {"1.0.0.0", 0, -1, -1, -1},
      {"1.a", 0, -1, -1, -1},  {"1.0 ", 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    // Starting at 9 shows that a failed parse writes -1 to all three numbers instead of leaving
    // them untouched.
    int a = 9, b = 9, m = 9;
    EXPECT_EQ(version_parse(c.text, -1, &a, &b, &m), c.ok) << c.text;
    EXPECT_EQ(version_valid(c.text, -1), c.ok) << c.text;
    EXPECT_EQ(a, c.major) << c.text;
    EXPECT_EQ(b, c.minor) << c.text;
    EXPECT_EQ(m, c.micro) << c.text;
  }
  // A length stops the text early.
  int a, b, m;
  // Length 3 covers "2.5" alone; with the letters included the text would be invalid.
  EXPECT_EQ(version_parse("2.5junk", 3, &a, &b, &m), 1);
  EXPECT_EQ(b, 5);
  struct Order {
    const char *x, *y;
    int result;
  };
  // Parts compare as numbers, so 10.0 is above 9.9, and a missing micro equals 0. An invalid
  // version ranks below a valid one, and two invalid ones are equal.
  const Order orders[] = {{"1.0", "1.0.0", 0}, {"1.0", "1.1", -1}, {"2.0", "1.99.99", 1}, {"1.0.1", "1.0", 1},
                          {"x", "y", 0},       {"x", "1.0", -1},  {"1.0", "x", 1},        {"10.0", "9.9", 1}};
  for (const Order& o : orders) EXPECT_EQ(version_compare(o.x, -1, o.y, -1), o.result) << o.x << " " << o.y;
}

TEST(Descriptors, NumberedAttributesAndSmsPorts) {
  // MIDlet-10 stands before MIDlet-1 so that a lookup of 1 matching by prefix would return the
  // wrong line.
  const std::string text =
      "MIDlet-10: Ten, , t.Ten\nMIDlet-1:  One , /o.png ,  o.One \nMIDlet-2: Two\nMIDlet-3: Three, x\n"
      "Orvel-SMS-Handler-1: sms://:5000, a.A, *\nOrvel-SMS-Handler-2: com.orvel.sms://:6001, b.B\n"
      "Orvel-SMS-Handler-3: socket://:5000, c.C\nOrvel-SMS-Handler-4: sms://:, d.D\n"
      "Orvel-SMS-Handler-5: sms://:77\n";
  DescriptorText* d = descriptor_from_jad(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::u16string(descriptor_attr_n(d, "MIDlet-", 1)), u"One , /o.png ,  o.One");
  // The whole value keeps its inner spaces, but a part taken from between the commas is trimmed.
  EXPECT_EQ(std::u16string(descriptor_attr_n_first(d, "MIDlet-", 1)), u"One");
  EXPECT_EQ(std::u16string(descriptor_attr_n_third(d, "MIDlet-", 1)), u"o.One");
  EXPECT_EQ(std::u16string(descriptor_attr_n_first(d, "MIDlet-", 10)), u"Ten");
  // A value without any comma has no first part, and one with a single comma has no third; both
  // give null.
  EXPECT_EQ(descriptor_attr_n_first(d, "MIDlet-", 2), nullptr);
  EXPECT_EQ(descriptor_attr_n_third(d, "MIDlet-", 3), nullptr);
  EXPECT_EQ(descriptor_attr_n(d, "MIDlet-", 4), nullptr);
  EXPECT_EQ(std::u16string(descriptor_attr_n_third(d, "Orvel-SMS-Handler-", 1)), u"*");
  const std::pair<int, long> ports[] = {{1, 5000}, {2, 6001}, {3, -1}, {4, -1}, {5, 77}, {6, -1}};
  for (auto [n, port] : ports) EXPECT_EQ(sms_handler_port(d, n), port) << "handler " << n;
  descriptor_free(d);
}

TEST(SuitePaths, NamesThatCannotNameAFolderAreRefused) {
  // The selected root persists between calls, so it is set here before paths are built.
  suite_root_select(0);
  // The explicit length 3 keeps the embedded zero; without it the string would end after "a" and
  // be a valid name.
  const std::u16string bad[] = {u"", u".", u"..", u"a/b", u"a\\b", u"a\nb", std::u16string(u"a\0b", 3), u"\x7f"};
  for (const std::u16string& name : bad) {
    // A non-empty start value proves that a refusal clears the output.
    std::u16string out = u"x";
    EXPECT_EQ(suite_folder_path(name, 0), u"") << u16_to_utf8(name);
    EXPECT_EQ(suite_file_path(name, 1, 0), u"") << u16_to_utf8(name);
    EXPECT_EQ(suite_path_in_root(name, &out, ".jar"), -1) << u16_to_utf8(name);
    EXPECT_EQ(out, u"");
  }
  std::u16string out;
  // The result is the length of the folder part, not of the whole path: "/PMM/Java/MyApps/Worm"
  // has 21 characters.
  EXPECT_EQ(suite_path_in_root(u"Worm", &out, ".jar"), 21);
  EXPECT_EQ(out, u"/PMM/Java/MyApps/Worm/Worm.jar");
  suite_root_select(1);
  // Two leading dots are allowed; just the exact names "." and ".." are refused.
  EXPECT_EQ(suite_path_in_root(u"..x", &out, ""), 23);
  EXPECT_EQ(out, u"/PMM/Java/JavaGames/..x/..x");
  // An unknown root selects 0, which is visible because root 1 was active before.
  suite_root_select(7);
  EXPECT_EQ(suite_category_get(), 0);
  // Two names sharing their first 35 characters share a folder.
  const std::u16string a = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678-one", b = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678-two";
  EXPECT_EQ(suite_folder_path(a, 1), suite_folder_path(b, 1));
  EXPECT_EQ(suite_file_path(a, 0, 0), u"/PMM/Java/MyApps/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678/ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678.jad");
  // Kind 0 gave the .jad path above; 3 is no known kind and gives an empty path.
  EXPECT_EQ(suite_file_path(a, 3, 0), u"");
}

TEST(Decimal, SignedNumbers) {
  // The lowest value has no positive counterpart in 32 bits. Its 11 characters and the terminator
  // fill the 12 places of the buffer exactly.
  const std::pair<std::int32_t, const char16_t*> cases[] = {
      {0, u"0"}, {7, u"7"}, {-45, u"-45"}, {2147483647, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
  for (auto [v, want] : cases) {
    char16_t out[12];
    int_to_decimal(v, out);
    EXPECT_EQ(std::u16string(out), want);
  }
}

}  // namespace
