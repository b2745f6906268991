// Hand-made hostile bytecode: every misuse of the stack, the locals, the tags, objects and
// natives ends in a Java error, never in a wrong memory access.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "java/vm/class_builder_testutil.h"
#include "java/vm/class_walk_testutil.h"
#include "java/vm/vm.h"

namespace jvm {
namespace {

namespace fs = std::filesystem;
// Builds small classes from raw bytecode, runs each one in the VM and searches the captured output
// for an expected piece of text. A table row holds a callback that adds the constants it needs to
// a class builder and returns code bytes that refer to them. The test then writes the built class
// beside a driver and a helper class and starts the VM on the driver. The callback has to run
// before the class is written, since the bytes and the constants must come from the same builder.
// All rows share one directory and one VM configuration, and each row replaces the target class of
// the row before.
const std::string kData = Z7K4_VM_TESTDATA;

using Code = std::function<std::vector<uint8_t>(testutil::ClassBuilder&)>;

// One row of the table. The limits are part of the attempt: several rows hold code that would be
// legal with a larger max_stack or max_locals and fail only because of the value given here.
struct Case {
  const char* name;
  // Takes the builder by reference because constant indices exist only once the entries have been
  // added, and the returned bytes embed those indices.
  Code code;
  uint16_t max_stack, max_locals;
  // Matched as a substring, so a row can ask for just an error name or go as far as the bytecode
  // offset, as in "bad operand at 10".
  const char* wanted;  // in what the driver prints
  // The empty default lets rows without exception handlers leave the field out.
  std::vector<testutil::ClassBuilder::Handler> handlers = {};
};

// Bytecode stores two-byte operands high byte first, so an index is written as hi then lo: 0x0123
// becomes 0x01, 0x23.
uint8_t hi(uint16_t i) { return static_cast<uint8_t>(i >> 8); }
// The narrow ldc (0x12) has a one-byte index and uses lo alone, which names the right constant
// only while the index is below 256.
uint8_t lo(uint16_t i) { return static_cast<uint8_t>(i); }

// Runs every row even after a mismatch. The VM runs inside the test process, so a wrong memory
// access may bring the whole test down instead of showing up as one failed row.
TEST(Interp, HostileBytecodeGetsJavaErrors) {
  // The first row is the control: it stores 1 in local 1, returns and must report "ran", which
  // shows that the driver really reaches the target. Offsets in the wanted texts count bytes from
  // the start of the code. In the row wanting "bad operand at 5", the jsr at 0 jumps by 4 to the
  // astore_1 at 4, which may store a return address; the aload_1 at 5 may not load one.
  const std::vector<Case> cases = {
      {"sound code runs", [](auto&) { return std::vector<uint8_t>{0x04, 0x3c, 0xb1}; }, 1, 2, "ran"},
      {"pop of an empty stack", [](auto&) { return std::vector<uint8_t>{0x57, 0xb1}; }, 2, 1,
       "operand stack out of bounds"},
      {"push past max_stack", [](auto&) { return std::vector<uint8_t>{0x03, 0x03, 0x58, 0xb1}; }, 1, 1,
       "operand stack out of bounds"},
      {"unset local read", [](auto&) { return std::vector<uint8_t>{0x2b, 0x57, 0xb1}; }, 1, 2, "bad operand"},
      {"int as reference", [](auto&) { return std::vector<uint8_t>{0x08, 0xbe, 0x57, 0xb1}; }, 1, 1, "bad operand"},
      {"reference as int", [](auto&) { return std::vector<uint8_t>{0x2a, 0x04, 0x60, 0x57, 0xb1}; }, 2, 1, "bad operand"},
      {"half a long", [](auto&) { return std::vector<uint8_t>{0x09, 0x57, 0x03, 0x88, 0x57, 0xb1}; }, 2, 1, "bad operand"},
      {"long halves swapped", [](auto&) { return std::vector<uint8_t>{0x09, 0x5f, 0x88, 0x57, 0xb1}; }, 2, 1, "bad operand"},
      {"ret to an int", [](auto&) { return std::vector<uint8_t>{0x03, 0x3c, 0xa9, 0x01}; }, 1, 2, "bad operand"},
      {"return address as reference",  // jsr +3; then the address is stored and loaded as an object
       [](auto&) { return std::vector<uint8_t>{0xa8, 0x00, 0x03, 0x4c, 0x2b, 0xbe, 0x57, 0xb1}; }, 2, 2,
       "inconsistent operand stack"},
      {"return address in iinc",
       [](auto&) { return std::vector<uint8_t>{0xa8, 0x00, 0x03, 0x4c, 0x84, 0x01, 0x01, 0xb1}; }, 2, 2,
       "inconsistent operand stack"},
      {"jsr to itself for ever", [](auto&) { return std::vector<uint8_t>{0xa8, 0x00, 0x00, 0xb1}; }, 50, 1,
       "inconsistent operand stack"},
      {"return address stored, then loaded as a reference",  // jsr to a subroutine that misuses it
       [](auto&) { return std::vector<uint8_t>{0xa8, 0x00, 0x04, 0xb1, 0x4c, 0x2b, 0xbe, 0x57, 0xa9, 0x01}; }, 2, 2,
       "bad operand at 5"},
      {"int array where StringBuffer.append(int) takes an int",  // refused at load
       [](testutil::ClassBuilder& b) {
         // The offset wanted is that of the append call: new takes bytes 0 to 2, dup 3, the
         // constructor call 4 to 6, iconst_1 7 and newarray 8 to 9, so invokevirtual stands at 10.
         // The receiver is a proper StringBuffer, which leaves the argument as the only thing to
         // refuse.
         uint16_t c = b.cls("java/lang/StringBuffer"), i = b.method("java/lang/StringBuffer", "<init>", "()V"),
                  a = b.method("java/lang/StringBuffer", "append", "(I)Ljava/lang/StringBuffer;");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i), 0x04, 0xbc, 10,
                                     0xb6, hi(a), lo(a), 0x57, 0xb1};
       }, 3, 1, "VerifyError: bad operand at 10"},
      {"char array where String.valueOf(int) takes an int",
       [](testutil::ClassBuilder& b) {
         // iconst_1 at 0 and newarray at 1 leave a char array for the invokestatic at 3. An array
         // reference fills one stack slot just as an int does, so counting slots would not catch
         // this.
         uint16_t m = b.method("java/lang/String", "valueOf", "(I)Ljava/lang/String;");
         return std::vector<uint8_t>{0x04, 0xbc, 5, 0xb8, hi(m), lo(m), 0x57, 0xb1};
       }, 1, 1, "VerifyError: bad operand at 3"},
      {"long where an int argument goes",
       [](testutil::ClassBuilder& b) {
         // lconst_1 fills two slots and the call takes one, so the stack is deep enough and only
         // the type of the top slot, half of a long, gives the misuse away.
         uint16_t m = b.method("java/lang/Integer", "toString", "(I)Ljava/lang/String;");
         return std::vector<uint8_t>{0x0a, 0xb8, hi(m), lo(m), 0x57, 0xb1};
       }, 2, 1, "VerifyError: bad operand at 1"},
      {"int array into a string field",
       [](testutil::ClassBuilder& b) {
         // The object below the value is a real Holder, so the putfield at 10 can fail only on the
         // value: an int array is a reference, but not a String.
         uint16_t f = b.field("Holder", "s", "Ljava/lang/String;"), c = b.cls("Holder"),
                  i = b.method("Holder", "<init>", "()V");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i), 0x04, 0xbc, 10, 0xb5, hi(f), lo(f), 0xb1};
       }, 3, 1, "VerifyError: bad operand at 10"},
      {"arraylength of a string",
       [](testutil::ClassBuilder& b) {
         // A string is a valid reference, so a test for null or for an int would let it through;
         // arraylength at 2 needs an array.
         uint16_t s = b.str("text");
         return std::vector<uint8_t>{0x12, lo(s), 0xbe, 0x57, 0xb1};
       }, 1, 1, "VerifyError: bad operand at 2"},
      {"stack heights differ where paths meet",
       [](auto&) { return std::vector<uint8_t>{0x03, 0x99, 0x00, 0x04, 0x03, 0xb1}; }, 1, 1,
       "inconsistent operand stack at 5"},
      {"a local set on one path only, read where the paths meet",
       [](auto&) { return std::vector<uint8_t>{0x03, 0x99, 0x00, 0x05, 0x04, 0x3c, 0x1b, 0x57, 0xb1}; }, 1, 2,
       "bad operand at 6"},
      // The check cannot tell the class of a reference two paths leave, the native's own can.
      {"int array where StringBuffer.append(String) takes a string, by a join of paths",
       [](testutil::ClassBuilder& b) {
         // The ifeq at 8 tests the 0 just pushed and jumps by 8 to 16, so at run time the int
         // array is what reaches the call at 19. The path through the string is never taken, but
         // the type check has to merge it in, and both paths arrive with the same stack height.
         // The wanted text therefore comes from the native and not from a VerifyError.
         uint16_t c = b.cls("java/lang/StringBuffer"), i = b.method("java/lang/StringBuffer", "<init>", "()V"),
                  a = b.method("java/lang/StringBuffer", "append", "(Ljava/lang/String;)Ljava/lang/StringBuffer;"),
                  s = b.str("text");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i),  // 0..6: a buffer
                                     0x03, 0x99, 0x00, 0x08,                        // 7: if 0 == 0 to 15
                                     0x12, lo(s), 0xa7, 0x00, 0x06,                 // 11: a string, to 19
                                     0x04, 0xbc, 10,                                // 16: an int array
                                     0xb6, hi(a), lo(a), 0x57, 0xb1};               // 19
       }, 3, 1, "bad native arguments of java/lang/StringBuffer.append"},
      {"ireturn from a void method", [](auto&) { return std::vector<uint8_t>{0x03, 0xac}; }, 1, 1, "bad operand"},
      {"field of another class on this",
       [](testutil::ClassBuilder& b) {
         // Local 0 holds the target object, which is no Holder. Using the field's slot on it would
         // read a word laid out for another class.
         uint16_t f = b.field("Holder", "x", "I");
         return std::vector<uint8_t>{0x2a, 0xb4, hi(f), lo(f), 0x57, 0xb1};
       }, 1, 1, "bad operand"},
      // One constant used by a static and an instance access: the second use must not take
      // the static field's slot for a word of the object.
      {"static field read as an instance field through one constant",
       [](testutil::ClassBuilder& b) {
         // The getstatic comes first so that the constant has already been resolved as static when
         // the getfield meets the same index. Reversing the two accesses would no longer test
         // this.
         uint16_t f = b.field("Holder", "counter", "I"), c = b.cls("Holder"), i = b.method("Holder", "<init>", "()V");
         return std::vector<uint8_t>{0xb2, hi(f), lo(f), 0x57, 0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i),
                                     0xb4, hi(f), lo(f), 0x57, 0xb1};
       }, 2, 1, "IncompatibleClassChangeError"},
      {"static field written as an instance field through one constant",
       [](testutil::ClassBuilder& b) {
         // The write counterpart: putstatic uses the constant first, then putfield uses it on a
         // fresh Holder. Three stack slots are needed for the object, its duplicate during
         // construction and later the value.
         uint16_t f = b.field("Holder", "counter", "I"), c = b.cls("Holder"), i = b.method("Holder", "<init>", "()V");
         return std::vector<uint8_t>{0x04, 0xb3, hi(f), lo(f), 0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i),
                                     0x04, 0xb5, hi(f), lo(f), 0xb1};
       }, 3, 1, "IncompatibleClassChangeError"},
      {"int into a reference field",
       [](testutil::ClassBuilder& b) {
         // Storing the int 1 in a reference slot would leave a made-up pointer for later code to
         // follow.
         uint16_t c = b.cls("Holder"), i = b.method("Holder", "<init>", "()V"), f = b.field("Holder", "o", "Ljava/lang/Object;");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i), 0x04, 0xb5, hi(f), lo(f), 0xb1};
       }, 3, 1, "bad operand"},
      // The field access is quickened for a Holder on its first run, then meets this.
      {"field of another class on this, after a Holder at the same instruction",
       [](testutil::ClassBuilder& b) {
         // The goto at 15 adds -7 and lands on 8, so the getfield at 9 runs first with a Holder
         // and then with this. There is no return: a VM that accepted the second access would keep
         // looping and end at the slice limit, without the wanted text.
         uint16_t c = b.cls("Holder"), i = b.method("Holder", "<init>", "()V"), f = b.field("Holder", "x", "I");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x59, 0xb7, hi(i), lo(i), 0x4d,  // 0: a Holder in local 2
                                     0x2c, 0xb4, hi(f), lo(f), 0x57,                      // 8: its x
                                     0x2a, 0x4d, 0xa7, 0xff, 0xf9};                       // 13: this in local 2, to 8
       }, 2, 3, "bad operand at 9"},
      {"method of another class on this",
       [](testutil::ClassBuilder& b) {
         // Dispatching by the method's position in Holder would pick an unrelated entry of the
         // class of this, so the receiver's class has to be checked first.
         uint16_t m = b.method("Holder", "get", "()I");
         return std::vector<uint8_t>{0x2a, 0xb6, hi(m), lo(m), 0x57, 0xb1};
       }, 1, 1, "bad operand"},
      {"interface this does not implement",
       [](testutil::ClassBuilder& b) {
         // The two bytes after the index belong to invokeinterface: a count of argument slots,
         // here 1 for the receiver, and a byte that must be zero.
         uint16_t m = b.imethod("java/util/Enumeration", "hasMoreElements", "()Z");
         return std::vector<uint8_t>{0x2a, 0xb9, hi(m), lo(m), 0x01, 0x00, 0x57, 0xb1};
       }, 1, 1, "bad operand"},
      {"native given ints for references",
       [](testutil::ClassBuilder& b) {
         // Pushes 1 to 5, which matches the call's five slots in number, so only the types of the
         // first and third arguments are wrong.
         uint16_t m = b.method("java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V");
         return std::vector<uint8_t>{0x04, 0x05, 0x06, 0x07, 0x08, 0xb8, hi(m), lo(m), 0xb1};
       }, 5, 1, "VerifyError: bad operand at 5"},
      {"native given an object for a string",
       [](testutil::ClassBuilder& b) {
         // The error wanted names the native and is no VerifyError: the argument is a real object,
         // merely not a String, and the native's own check has to turn it down.
         uint16_t m = b.method("java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;");
         return std::vector<uint8_t>{0x2a, 0xb8, hi(m), lo(m), 0x57, 0xb1};
       }, 1, 1, "bad native arguments of java/lang/Class.forName"},
      {"throw of a non-throwable", [](auto&) { return std::vector<uint8_t>{0x2a, 0xbf}; }, 1, 1, "bad operand"},
      {"object stored in a string array",
       [](testutil::ClassBuilder& b) {
         // Stores this at index 0 of a String array of length 1. Index and array are valid, so
         // what remains is the store check against the element type.
         uint16_t s = b.cls("java/lang/String");
         return std::vector<uint8_t>{0x04, 0xbd, hi(s), lo(s), 0x03, 0x2a, 0x53, 0xb1};
       }, 3, 1, "ArrayStoreException"},
      {"int array read as bytes",
       [](auto&) { return std::vector<uint8_t>{0x04, 0xbc, 10, 0x03, 0x33, 0x57, 0xb1}; }, 2, 1, "bad operand"},
      // An element read through two locals runs as one: what it cannot do is raised by the
      // instruction that would raise it.
      {"int array read as bytes through two locals",  // 6: aload_1 iload_2 baload
       [](auto&) { return std::vector<uint8_t>{0x04, 0xbc, 10, 0x4c, 0x03, 0x3d, 0x2b, 0x1c, 0x33, 0x57, 0xb1}; }, 2, 3,
       "bad operand at 8"},
      {"element past the end through two locals",
       [](auto&) { return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x05, 0x3d, 0x2b, 0x1c, 0x2e, 0x3d, 0xb1}; }, 2, 3,
       "ArrayIndexOutOfBoundsException: 2"},
      {"constant stored in a null array through two locals",
       [](auto&) { return std::vector<uint8_t>{0x01, 0x4c, 0x03, 0x3d, 0x2b, 0x1c, 0x04, 0x54, 0xb1}; }, 3, 3,
       "NullPointerException"},
      {"byte array copied as ints through locals",  // 10: aload_1 iload_3 aload_2 iload_3 iaload iastore
       [](auto&) {
         // Local 1 is an int array and local 2 a byte array, both of length 2. The iaload at 14
         // reads from local 2, so the read has to fail before the iastore at 15 stores anything.
         // Read as ints, two bytes would also be overrun.
         return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x05, 0xbc, 8, 0x4d, 0x03, 0x3e,
                                     0x2b, 0x1d, 0x2c, 0x1d, 0x2e, 0x4f, 0xb1};
       }, 4, 4, "bad operand at 14"},
      // A counted loop runs whole: what its first iteration cannot do is raised by the
      // instruction that would raise it. 6: aload_1 iload_2 iconst_1 bastore, 10: iinc 2 1,
      // 13: iload_2 iconst_2 if_icmplt 6.
      {"loop storing bytes into an int array",
       [](auto&) {
         // The if_icmplt at 15 adds -9 and returns to 6. Local 1 holds an int array, so the
         // bastore at 9 is wrong from the first pass, and running the loop as one unit must still
         // report 9 and not the loop's start.
         return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x03, 0x3d, 0x2b, 0x1c, 0x04, 0x54,
                                     0x84, 0x02, 0x01, 0x1c, 0x05, 0xa1, 0xff, 0xf7, 0xb1};
       }, 3, 3, "bad operand at 9"},
      {"loop storing past max_stack",
       [](auto&) {
         // The same loop over a real byte array, legal but for max_stack 2: the array and the
         // index fill the stack, and the iconst_1 at 8 needs a third slot. A loop run as a unit
         // needs no real pushes, so the limit has to be checked on its own.
         return std::vector<uint8_t>{0x05, 0xbc, 8, 0x4c, 0x03, 0x3d, 0x2b, 0x1c, 0x04, 0x54,
                                     0x84, 0x02, 0x01, 0x1c, 0x05, 0xa1, 0xff, 0xf7, 0xb1};
       }, 2, 3, "operand stack out of bounds at 8"},
      {"loop index holding a reference",
       [](auto&) {
         // The aload_1 and astore_2 at 4 and 5 put the array itself in local 2, so the index load
         // at 7 meets a reference where the loop expects its counter.
         return std::vector<uint8_t>{0x05, 0xbc, 8, 0x4c, 0x2b, 0x4d, 0x2b, 0x1c, 0x04, 0x54,
                                     0x84, 0x02, 0x01, 0x1c, 0x05, 0xa1, 0xff, 0xf7, 0xb1};
       }, 3, 3, "bad operand at 7"},
      {"loop copying a byte array as ints",  // 10: aload_1 iload_3 aload_2 iload_3 iaload iastore
       [](auto&) {
         // The copy from the row without a loop, now followed by the iinc at 16 and the if_icmplt
         // at 21, which adds -11 and returns to 10. The offset wanted stays 14, whether or not the
         // copy is run as a loop.
         return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x05, 0xbc, 8, 0x4d, 0x03, 0x3e, 0x2b, 0x1d, 0x2c,
                                     0x1d, 0x2e, 0x4f, 0x84, 0x03, 0x01, 0x1d, 0x05, 0xa1, 0xff, 0xf5, 0xb1};
       }, 4, 4, "bad operand at 14"},
      // Long statements: a constant divisor of zero is raised by the division.
      {"long statement d = a + b % 0",  // 4: lload_1 lload_3 ldc2_w lrem ladd lstore_1
       [](testutil::ClassBuilder& b) {
         // A long takes two slots: three of them are on the stack before lrem, hence max_stack 6,
         // and locals 1-2 and 3-4 hold the two variables after this in local 0, hence max_locals
         // 5.
         uint16_t z = b.longint(0);
         return std::vector<uint8_t>{0x0a, 0x40, 0x0a, 0x42, 0x1f, 0x21, 0x14, hi(z), lo(z), 0x71, 0x61, 0x40, 0xb1};
       }, 6, 5, "ArithmeticException"},
      {"long statement x = x / 0 + K",  // 2: lload_1 ldc2_w ldiv ldc2_w ladd lstore_1
       [](testutil::ClassBuilder& b) {
         // The division at 6 must raise its error before the constant is added or local 1 is
         // written. At most two longs are on the stack at once, so max_stack is 4.
         uint16_t z = b.longint(0), k = b.longint(12345678912345);
         return std::vector<uint8_t>{0x0a, 0x40, 0x1f, 0x14, hi(z), lo(z), 0x6d, 0x14, hi(k), lo(k), 0x61, 0x40, 0xb1};
       }, 4, 3, "ArithmeticException"},
      // for (i = 0; i < 10; i++) x = x + x % 0: a loop of long statements with a zero divisor.
      {"loop of long statements dividing by a zero constant",
       [](testutil::ClassBuilder& b) {
         // The counter sits in local 3, behind the long in locals 1 and 2. The if_icmplt at 18
         // adds -14 and returns to 4; the first pass already divides by zero.
         uint16_t z = b.longint(0);
         return std::vector<uint8_t>{0x0a, 0x40, 0x03, 0x3e, 0x1f, 0x1f, 0x14, hi(z), lo(z), 0x71, 0x61, 0x40,
                                     0x84, 0x03, 0x01, 0x1d, 0x10, 0x0a, 0xa1, 0xff, 0xf2, 0xb1};
       }, 6, 4, "ArithmeticException"},
      // a[i++] = c[b[j++]] with c a byte array: 32 is the second iaload.
      {"a[i++] = c[b[j++]] reading a byte array as ints",
       [](auto&) {
         // Locals 1, 2 and 3 are a, b and c; i and j are 4 and 5. Each index is loaded before its
         // iinc, so the old value is used. The iaload at 31 reads b[0], which is 0 and valid, and
         // only then does the one at 32 read c. All five stack slots are in use just before 31: a,
         // i, c, b, j.
         return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x05, 0xbc, 10, 0x4d, 0x05, 0xbc, 8, 0x4e, 0x03, 0x36, 0x04,
                                     0x03, 0x36, 0x05, 0x2b, 0x15, 0x04, 0x84, 0x04, 0x01, 0x2d, 0x2c, 0x15, 0x05,
                                     0x84, 0x05, 0x01, 0x2e, 0x2e, 0x4f, 0xb1};
       }, 5, 6, "bad operand at 32"},
      // i--; a[i + 1] += b[i] with b a byte array: 21 is b's iaload.
      {"a[i + 1] += b[i] reading a byte array as ints",
       [](auto&) {
         // i starts at 1 and drops to 0, so a[i + 1] is a[1], within the length of 2. dup2 keeps
         // the array and index for the final store, and the read of a at 18 succeeds before the
         // iaload at 21 meets the byte array.
         return std::vector<uint8_t>{0x05, 0xbc, 10, 0x4c, 0x05, 0xbc, 8, 0x4d, 0x04, 0x3e, 0x84, 0x03, 0xff, 0x2b, 0x1d,
                                     0x04, 0x60, 0x5c, 0x2e, 0x2c, 0x1d, 0x2e, 0x60, 0x4f, 0xb1};
       }, 5, 4, "bad operand at 21"},
      {"int array tested as bytes through two locals",  // 6: aload_1 iload_2 baload ifeq
       [](auto&) { return std::vector<uint8_t>{0x04, 0xbc, 10, 0x4c, 0x03, 0x3d, 0x2b, 0x1c, 0x33, 0x99, 0x00, 0x03, 0xb1}; },
       2, 3, "bad operand at 8"},
      {"monitorexit without enter", [](auto&) { return std::vector<uint8_t>{0x2a, 0xc3, 0xb1}; }, 1, 1,
       "IllegalMonitorStateException"},
      {"new of an interface",
       [](testutil::ClassBuilder& b) {
         // The class constant is valid and resolves; an interface just has no instances to create.
         uint16_t c = b.cls("java/lang/Runnable");
         return std::vector<uint8_t>{0xbb, hi(c), lo(c), 0x57, 0xb1};
       }, 1, 1, "InstantiationError"},
      {"more dimensions than the type",
       [](testutil::ClassBuilder& b) {
         // The operand 2 asks multianewarray for two dimensions while "[I" has one. Both counts
         // are on the stack, so the stack depth gives no hint of the error.
         uint16_t c = b.cls("[I");
         return std::vector<uint8_t>{0x04, 0x04, 0xc5, hi(c), lo(c), 0x02, 0x57, 0xb1};
       }, 2, 1, "bad operand"},
      {"branch into an instruction", [](auto&) { return std::vector<uint8_t>{0xa7, 0x00, 0x04, 0x11, 0x00, 0x00, 0xb1}; },
       1, 1, "branch out of code"},
      {"branch before the code", [](auto&) { return std::vector<uint8_t>{0xa7, 0xff, 0xf0, 0xb1}; }, 1, 1,
       "branch out of code"},
      {"falls off the end", [](auto&) { return std::vector<uint8_t>{0x03, 0x57}; }, 1, 1, "runs off its end"},
      {"wide local out of range", [](auto&) { return std::vector<uint8_t>{0xc4, 0x84, 0x01, 0x00, 0x00, 0x01, 0xb1}; },
       1, 1, "bad local"},
      {"huge tableswitch",
       [](auto&) {
         // After two padding bytes come the default offset 8, low -2147483648 and high 2147483647.
         // The number of entries, high - low + 1, is 4294967296, which wraps to 0 in 32 bits, so a
         // bound check on a 32-bit count would see an empty table.
         return std::vector<uint8_t>{0x03, 0xaa, 0, 0, 0, 0, 0, 8, 0x80, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0xb1};
       }, 1, 1, "bad tableswitch"},
      {"float constant",
       [](testutil::ClassBuilder& b) {
         // The code is legal Java bytecode; what is wanted is that the VM turns down the float
         // constant by name.
         uint16_t f = b.floating(0x3f800000);
         return std::vector<uint8_t>{0x12, lo(f), 0x57, 0xb1};
       }, 1, 1, "floating point"},
      {"wrong constant kind for ldc",
       [](testutil::ClassBuilder& b) {
         // ldc_w can load a number or a string, for example; a method reference at its index is a
         // valid constant of the wrong kind.
         uint16_t m = b.method("Holder", "get", "()I");
         return std::vector<uint8_t>{0x13, hi(m), lo(m), 0x57, 0xb1};
       }, 1, 1, "bad ldc"},
      {"locals below the arguments", [](auto&) { return std::vector<uint8_t>{0xb1}; }, 1, 0, "max_locals"},
      {"endless loop", [](auto&) { return std::vector<uint8_t>{0xa7, 0x00, 0x00}; }, 1, 1, "limit"},
      // The type check's own bounds: a state of many locals at each of many jump targets, and
      // each of many instructions under each of many handlers.
      {"a wide state at every one of 20000 jump targets",
       [](auto&) {
         // Each goto adds 3 and so targets the next instruction, which makes all 20000 of them end
         // at a jump target. With 1000 locals kept per target the check would need 20 million
         // entries. The code is 60001 bytes long, still under the class file limit of 65535.
         std::vector<uint8_t> c;
         for (int i = 0; i < 20000; i++) c.insert(c.end(), {0xa7, 0x00, 0x03});
         c.push_back(0xb1);
         return c;
       }, 1, 1000, "too large to check"},
      {"3000 instructions under 20000 handlers",
       [](auto&) {
         // 3000 nops and a return at 3000, then a handler at 3001 that pops the exception and
         // returns. All 20000 handlers cover bytes 0 to 3000, so visiting each pair would take 60
         // million steps for a method that does nothing.
         std::vector<uint8_t> c(3000, 0x00);
         c.insert(c.end(), {0xb1, 0x57, 0xb1});
         return c;
       }, 1, 1, "too complex to check",
       std::vector<testutil::ClassBuilder::Handler>(20000, {0, 3000, 3001, 0})},
  };

  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's FuzzTarget.class.
  fs::path dir = fs::temp_directory_path() / ("z7k4_vm_interp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Overwriting is allowed because a run that died before its clean-up can leave the directory
  // behind, and process ids are reused.
  for (const char* f : {"FuzzDriver.class", "Holder.class"})
    fs::copy_file(kData + "/" + f, dir / f, fs::copy_options::overwrite_existing);
  VmConfig cfg;
  cfg.class_path = {dir.string()};
  // Bounds code that never finishes, such as the goto to itself; without it that row would hang
  // the test.
  cfg.max_slices = 3000;
  cfg.stack_slots = 2048;
  for (const Case& c : cases) {
    // A fresh builder per row keeps constants from piling up across rows, which would shift the
    // indices and could push an ldc constant past 255.
    testutil::ClassBuilder b;
    // Must come before runnable below: this call adds the constants that the bytes refer to.
    std::vector<uint8_t> code = c.code(b);
    testutil::write_file((dir / "FuzzTarget.class").string(), b.runnable(code, c.max_stack, c.max_locals, c.handlers));
    // The driver is the class started, not the target; its output is what gets searched.
    const char* argv[] = {"FuzzDriver", "v"};
    // Capturing starts just before the VM and ends right after it, so each row sees only its own
    // output.
    testing::internal::CaptureStdout();
    int rc = vm_start(cfg, 2, argv);
    std::string out = testing::internal::GetCapturedStdout();
    // Hitting the limit is known from the exit code, so the word is added to the output and the
    // endless loop can be matched like any other row. No other exit code is looked at.
    if (rc == kExitLimit) out += "limit";
    // EXPECT and not ASSERT, so one failing row does not hide the rest or skip the removal of the
    // directory. The row's name and the full output go into the failure message.
    EXPECT_NE(out.find(c.wanted), std::string::npos) << c.name << ": " << out;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace jvm
