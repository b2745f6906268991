/*
 * Checks dispatch, class queries and object lifetime against a small class tree built from
 * hand-written descriptors. Handlers return distinct numbers, so a result shows which of them ran
 * and whether a super send reached the parent, while the init and dispose handlers append to a
 * shared log that shows their order. The lifetime tests compare the free bytes of the phone heap
 * before creation and after deletion, so the suite sets that heap up before its tests run.
 */
#include "platform/objects/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/phone_heap.h"

namespace {

// Two classes on the root: Base handles 0x100 and 0x101, Derived overrides 0x100 and adds
// 0x200; Derived's Init and Dispose chain to Base. Handlers log what ran.
std::vector<std::string> g_log;

// The head has to stay the first member: the casts between Object and the instance structs, and
// the reading of the class, rely on it being at offset 0.
struct Base {
  Object head;
  int base_field;
};
struct Derived {
  Base base;
  int derived_field;
};

// Declared ahead because the handlers name their own descriptor for super sends, while the
// descriptors need maps that name the handlers.
extern const ClassDescriptor Base_Class;
extern const ClassDescriptor Derived_Class;

ObjWord base_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&Base_Class, self, id, a, b, c);
  obj_cast<Base>(self)->base_field = static_cast<int>(b);
  g_log.push_back("base init");
  return obj_word(self);
}
ObjWord base_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_log.push_back("base dispose");
  return Object_SendSuper(&Base_Class, self, id, a, b, c);
}
ObjWord base_100(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) { return 1000 + a; }
ObjWord base_101(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) { return a + b + c; }

ObjWord derived_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // Passes its own class, not the object's: with object_class(self), an object of Catch_Class,
  // which has no init of its own, would make the super send find derived_init again and never end.
  Object_SendSuper(&Derived_Class, self, id, a, b, c);
  obj_cast<Derived>(self)->derived_field = static_cast<int>(c);
  g_log.push_back("derived init");
  return obj_word(self);
}
ObjWord derived_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  g_log.push_back("derived dispose");
  return Object_SendSuper(&Derived_Class, self, id, a, b, c);
}
// For a = 1 the super send runs base_100, which gives 1001, and the result is 3001.
ObjWord derived_100(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  return 2000 + Object_SendSuper(&Derived_Class, self, id, a, b, c);
}
ObjWord derived_200(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) { return 7; }
// Returns the id it was sent plus 0xC000, so 0x555 comes back as 0xC555.
ObjWord catch_all(Object*, std::uint32_t id, ObjWord, ObjWord, ObjWord) { return 0xC000 + id; }

constexpr MessageMapEntry kBaseMap[] = {{OBJ_INIT, base_init},
                                        {OBJ_DISPOSE, base_dispose},
                                        {0x100, base_100},
                                        {0x101, base_101},
                                        {0x10300, derived_200},  // high bits set
                                        {0, nullptr}};
constexpr MessageMapEntry kDerivedMap[] = {
    {OBJ_INIT, derived_init}, {OBJ_DISPOSE, derived_dispose}, {0x100, derived_100},
    {0x200, derived_200},     {0, nullptr}};
// The count of 5 leaves out the id-0 entry, which is what ends the lookup.
const ClassDescriptor Base_Class = {&Base_Class, &Object_Class, kBaseMap, 5, sizeof(Base), "Base"};
const ClassDescriptor Derived_Class = {&Derived_Class, &Base_Class, kDerivedMap, 4,
                                       sizeof(Derived), "Derived"};

// A leaf of Derived whose only entry is the catch-all.
constexpr MessageMapEntry kCatchMap[] = {{OBJ_CATCH_ALL, catch_all}, {0, nullptr}};
const ClassDescriptor Catch_Class = {&Catch_Class, &Derived_Class, kCatchMap, 1, sizeof(Derived),
                                     "Catch"};
// A null map is allowed: the lookup loops skip it and go on to the parent.
const ClassDescriptor Unrelated_Class = {&Unrelated_Class, &Object_Class, nullptr, 0, sizeof(Object),
                                         "Unrelated"};

class ObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  static void TearDownTestSuite() { PhoneHeapDestroy(); }
  // The log is shared by the tests, and the lifetime tests compare it as a whole or by its last
  // entry.
  void SetUp() override { g_log.clear(); }
};

TEST_F(ObjectTest, DispatchRunsTheFirstHandlerAlongTheChain) {
  Derived d;
  Object* o = Object_New(&Derived_Class, &d, 5, 6);
  ASSERT_EQ(o, &d.base.head);
  EXPECT_EQ(Object_Send1(o, 0x100, 1), 2000u + 1001u);  // own handler, super reaches the parent
  EXPECT_EQ(Object_Send(o, 0x101, 1, 2, 3), 6u);       // parent's handler
  EXPECT_EQ(Object_Send0(o, 0x200), 7u);
  EXPECT_EQ(Object_Send0(o, 0x999), 0u);  // nobody handles it: the default handler's 0
  EXPECT_EQ(Object_LookupHandler(o, 0x999), &Object_DefaultHandler);
  // A class's own id wins over a parent's; bits above 16 do not take part in lookup.
  EXPECT_EQ(Object_Send0(o, 0x30100), 2000u + 1000u);
  // The stored 0x10300 masked to 16 bits is 0x300, so derived_200 in Base's map answers with 7.
  EXPECT_EQ(Object_Send0(o, 0x300), 7u);
}

TEST_F(ObjectTest, CatchAllTakesWhatNoClassOfTheChainHandlesById) {
  Derived d;
  Object* o = Object_New(&Catch_Class, &d);
  // base_101 adds three zero arguments, hence 0; the catch-all would have given 0xC101.
  EXPECT_EQ(Object_Send0(o, 0x101), 0u);          // parent's own id beats the leaf's catch-all
  EXPECT_EQ(Object_Send0(o, 0x555), 0xC555u);     // nobody: catch-all
  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x555), 0u);  // the catch-all does not count
  EXPECT_EQ(Object_Send1(o, OBJ_IS_KIND_OF, obj_word(&Base_Class)), 1u);
}

TEST_F(ObjectTest, RootMessages) {
  Derived d;
  Object* o = Object_New(&Derived_Class, &d);
  struct Case {
    const ClassDescriptor* cls;
    ObjWord kind;
  } cases[] = {{&Derived_Class, 1}, {&Base_Class, 1}, {&Object_Class, 1}, {&Unrelated_Class, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Object_Send1(o, OBJ_IS_KIND_OF, obj_word(c.cls)), c.kind) << c.cls->name;
  EXPECT_EQ(Object_Send0(o, OBJ_GET_CLASS), obj_word(&Derived_Class));
  // A descriptor stands for an object: its class is itself.
  EXPECT_EQ(Object_Send0(Class_AsObject(&Base_Class), OBJ_GET_CLASS), obj_word(&Base_Class));

  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x101), reinterpret_cast<ObjWord>(&base_101));
  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x100), reinterpret_cast<ObjWord>(&derived_100));
  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x999), 0u);
  // Stored with high bits: found by Object_Send's 16 bits, not by the exact search.
  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x300), 0u);
  EXPECT_EQ(Object_Send1(o, OBJ_FIND_HANDLER, 0x10300), reinterpret_cast<ObjWord>(&derived_200));
}

TEST_F(ObjectTest, InitRunsParentFirstAndDisposeParentLast) {
  const std::size_t free_before = PhoneHeapBytesFree();
  // Null storage makes OBJ_NEW take the object from the heap. 11 and 22 travel as b and c to the
  // init handlers, where Base keeps b and Derived keeps c.
  Object* o = Object_New(&Derived_Class, nullptr, 11, 22);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(PhoneHeapValidate(o));
  EXPECT_EQ(object_class(o), &Derived_Class);
  EXPECT_EQ(obj_cast<Derived>(o)->base.base_field, 11);
  EXPECT_EQ(obj_cast<Derived>(o)->derived_field, 22);
  Object_Delete(o);
  EXPECT_EQ(g_log, (std::vector<std::string>{"base init", "derived init", "derived dispose",
                                             "base dispose"}));
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
}

TEST_F(ObjectTest, GivenStorageIsNeitherAllocatedNorReleased) {
  const std::size_t free_before = PhoneHeapBytesFree();
  static Derived storage;
  Object* o = Object_New(&Derived_Class, &storage, 1, 2);
  EXPECT_EQ(o, &storage.base.head);
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
  Object_Delete(o);  // disposes; the static storage stays
  EXPECT_EQ(PhoneHeapBytesFree(), free_before);
  // Deletion leaves the class pointer in storage that is kept, so the class can still be read.
  EXPECT_EQ(object_class(&storage), &Derived_Class);
  EXPECT_EQ(g_log.back(), "base dispose");
}

}  // namespace
