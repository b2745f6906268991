// The Java task's rules that need no machine: where a suite path leads, the suite settings'
// "*" rule, the network permission, descriptor look-ups, the stored MIDlet name and the paths
// a suite may read.
#include "java/task/java_task.h"

#include <gtest/gtest.h>

#include <set>

#include "java/suite/suite_descriptor.h"
#include "java/task/java_natives.h"
#include "java/vm/jar_testutil.h"

namespace {

std::set<std::u16string> g_files;
bool exists(const std::u16string& p) { return g_files.count(p) != 0; }

TEST(JavaSuitePaths, DescriptorsArchivesAndBareNames) {
  g_files = {u"/PMM/Java/MyApps/A/A.jar", u"/PMM/Java/MyApps/Bare.jar"};
  struct Case {
    std::u16string given;
    std::u16string path, folder, name, descriptor, jar;
    bool has_descriptor;
  };
  const Case cases[] = {
      // An archive that exists is its own class path.
      {u"/PMM/Java/MyApps/A/A.jar", u"/PMM/Java/MyApps/A/A.jar", u"/PMM/Java/MyApps/A", u"A",
       u"/PMM/Java/MyApps/A/A.jad", u"/PMM/Java/MyApps/A/A.jar", false},
      // A missing archive runs from its descriptor, classes from the archive's name.
      {u"/PMM/Java/MyApps/B/B.jar", u"/PMM/Java/MyApps/B/B.jad", u"/PMM/Java/MyApps/B", u"B",
       u"/PMM/Java/MyApps/B/B.jad", u"/PMM/Java/MyApps/B/B.jar", true},
      {u"/PMM/Java/MyApps/C/C.jad", u"/PMM/Java/MyApps/C/C.jad", u"/PMM/Java/MyApps/C", u"C",
       u"/PMM/Java/MyApps/C/C.jad", u"/PMM/Java/MyApps/C/C.jar", true},
      // Non-ASCII names survive.
      {u"/PMM/Java/MyApps/\u00e9t\u00e9/\u00e9t\u00e9.jad", u"/PMM/Java/MyApps/\u00e9t\u00e9/\u00e9t\u00e9.jad",
       u"/PMM/Java/MyApps/\u00e9t\u00e9", u"\u00e9t\u00e9", u"/PMM/Java/MyApps/\u00e9t\u00e9/\u00e9t\u00e9.jad",
       u"/PMM/Java/MyApps/\u00e9t\u00e9/\u00e9t\u00e9.jar", true},
      // Without a folder: the root chosen last.
      {u"Bare.jar", u"/PMM/Java/MyApps/Bare.jar", u"/PMM/Java/MyApps", u"Bare", u"/PMM/Java/MyApps/Bare.jad",
       u"/PMM/Java/MyApps/Bare.jar", false},
  };
  for (const Case& c : cases) {
    const JavaSuitePaths r = java_suite_paths(c.given, exists, u"/PMM/Java/MyApps");
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.folder, c.folder);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.descriptor, c.descriptor);
    EXPECT_EQ(r.jar, c.jar);
    EXPECT_EQ(r.has_descriptor, c.has_descriptor);
  }
}

DescriptorText* jad(const std::string& text) {
  return descriptor_from_jad(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(JavaSuiteSettings, StarMakesTheValueTheDefaultOfLaterRuns) {
  struct Case {
    const char* value;  // null: the attribute is absent
    JavaSuiteSetting before, after;
  };
  const Case cases[] = {
      {"*0", {1, 1}, {0, 0}}, {"0", {1, 1}, {0, 1}}, {"7", {0, 0}, {1, 0}},  {"-3", {1, 1}, {0, 1}},
      {"on", {0, 0}, {1, 0}}, {"*off", {1, 1}, {0, 0}}, {nullptr, {1, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    DescriptorText* d = jad(c.value ? std::string("orvel-ui-softkeys: ") + c.value + "\n" : "MIDlet-Name: X\n");
    JavaSuiteSetting s = c.before;
    java_suite_setting_read(d, "orvel-ui-softkeys", &s, 0, 1);
    EXPECT_EQ(s.current, c.after.current) << (c.value ? c.value : "absent");
    EXPECT_EQ(s.saved, c.after.saved) << (c.value ? c.value : "absent");
    descriptor_free(d);
  }
}

TEST(JavaNetAccess, StoredSettingsMapToThePermission) {
  static int stored = 0;
  JavaTaskHooks hooks;
  hooks.suite_netaccess_get = [](const std::u16string&) { return stored; };
  java_task_hooks_set(hooks);
  const std::pair<int, int> cases[] = {{1, 1}, {2, 0}, {3, 2}, {7, 2}};
  for (auto [file, permission] : cases) {
    stored = file;
    java_netaccess_load(u"S");
    EXPECT_EQ(java_netaccess().socket, permission) << file;
    EXPECT_EQ(java_netaccess().sms, permission) << file;
  }
  java_task_hooks_set({});
}

TEST(JavaDescriptor, AttributesMatchTheWholeNameBeforeTheColon) {
  DescriptorText* d = jad("MIDlet-10: Ten, , Ten\r\nMIDlet-1:  One, , One \t\r\nX-Empty:\nX-Colon: a:b\nMIDlet-1: Later\n");
  EXPECT_EQ(std::u16string(descriptor_attr(d, "MIDlet-1")), u"One, , One");
  EXPECT_EQ(std::u16string(descriptor_attr(d, "MIDlet-10")), u"Ten, , Ten");
  EXPECT_EQ(std::u16string(descriptor_attr(d, "X-Empty")), u"");
  EXPECT_EQ(std::u16string(descriptor_attr(d, "X-Colon")), u"a:b");
  EXPECT_EQ(descriptor_attr(d, "MIDlet"), nullptr);
  EXPECT_EQ(descriptor_attr(d, "MIDlet-2"), nullptr);
  descriptor_free(d);
  d = jad("MIDlet-Jar-Size: 1234\n");
  EXPECT_EQ(descriptor_attr_int(d, "MIDlet-Jar-Size"), 1234);
  EXPECT_EQ(descriptor_attr_int(d, "MIDlet-Data-Size"), 0);
  descriptor_free(d);
}

TEST(JavaDescriptor, ManifestContinuationLinesJoinAndMakeADescriptor) {
  const std::string manifest = "MIDlet-Name: Long\r\nMIDlet-Description: one\r\n  two\r\nMIDlet-1: L, , L\r\n";
  const auto jar = jvm::testutil::make_zip({{"META-INF/MANIFEST.MF", manifest, true}});
  std::u16string text;
  ASSERT_TRUE(jar_manifest_text(jar.data(), jar.size(), &text));
  EXPECT_EQ(text, u"MIDlet-Name: Long\nMIDlet-Description: one two\nMIDlet-1: L, , L\n");
  std::string made;
  ASSERT_TRUE(jad_from_manifest(jar.data(), jar.size(), "L.jar", &made));
  EXPECT_EQ(made, "MIDlet-Name: Long\nMIDlet-Description: one two\nMIDlet-1: L, , L\nMIDlet-Jar-URL: L.jar\n"
                  "MIDlet-Jar-Size: " + std::to_string(jar.size()) + "\n");
  const auto bare = jvm::testutil::make_zip({{"A.class", "x", false}});
  EXPECT_FALSE(jar_manifest_text(bare.data(), bare.size(), &text));
}

TEST(JavaMidletName, KeepsAtMost30BytesCutOnACharacter) {
  const std::pair<std::u16string, std::string> cases[] = {
      {std::u16string(40, u'a'), std::string(30, 'a')},
      {std::u16string(29, u'b') + u"\u00e9", std::string(29, 'b')},
      {std::u16string(28, u'c') + u"\u00e9", std::string(28, 'c') + "\xc3\xa9"},
      {u"", ""},
  };
  for (const auto& [name, stored] : cases) {
    java_midlet_name_store(name);
    EXPECT_EQ(java_midlet_name(), stored);
  }
  java_midlet_name_store(std::u16string(28, u'c') + u"\u00e9");
  EXPECT_EQ(java_midlet_name_chars(), 29);
}

TEST(JavaSuiteReads, StayInsideTheRunningSuitesFolder) {
  const std::u16string folder = u"/PMM/Java/MyApps/A";
  java_suite_folder_set(&folder);
  EXPECT_TRUE(java_suite_path_allowed(u"/PMM/Java/MyApps/A/A.jad"));
  EXPECT_TRUE(java_suite_path_allowed(u"/PMM/Java/MyApps/A/RMS/x"));
  EXPECT_FALSE(java_suite_path_allowed(u"/PMM/Java/MyApps/A/../B/B.jar"));
  EXPECT_FALSE(java_suite_path_allowed(u"/PMM/Java/MyApps/AB/AB.jar"));
  EXPECT_FALSE(java_suite_path_allowed(u"/PMM/Java/MyApps/A"));
  EXPECT_FALSE(java_suite_path_allowed(u"/PMM/Java/MyApps/B/B.jad"));
  java_suite_folder_set(nullptr);
  EXPECT_FALSE(java_suite_path_allowed(u"/PMM/Java/MyApps/A/A.jad"));
}

TEST(JavaProperties, ImplementationListAndItsSystemFallback) {
  EXPECT_STREQ(java_impl_property("microedition.locale"), "en_US");
  EXPECT_STREQ(java_impl_property("com.sun.midp.midlet.scheduler"), "com.sun.midp.midlet.Scheduler");
  EXPECT_EQ(java_impl_property("microedition.profiles"), nullptr);
  EXPECT_STREQ(java_system_property("microedition.profiles"), "MIDP-1.0");
  EXPECT_EQ(java_system_property("no.such.key"), nullptr);
}

}  // namespace
