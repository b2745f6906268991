// The native interface: how native methods are bound and what they may use of the machine.
//
// A native is a function without arguments bound by class, name and signature. It pops
// its arguments as 32-bit slots from the current thread's operand stack (the last argument
// first, an instance method's object last) and pushes one result slot (two for long).
// Object fields are 32-bit slots in declaration order after a two-word header; an array
// has its 32-bit length after that header, then its elements. Every call here runs on the
// machine's thread, inside a native.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jvm {

// A reference: the object's offset in the Java heap, 0 for null.
using Ref = uint32_t;
using NativeFn = void (*)();

struct NativeEntry {
  const char* cls;   // "java/lang/Object"
  const char* name;  // "hashCode"
  const char* sig;   // "()I"
  NativeFn fn;
};

// Adds a table of natives (kept by pointer; static storage). Call before vm_start. Natives
// bind to system classes only (the image and the system path): a suite's own class never
// gets one, whatever it is named.
void native_register(const NativeEntry* table, std::size_t count);

// Operand stack of the current thread. A pop of the wrong kind or past the frame
// raises a Java error when the native returns and yields 0, and so does every later pop of
// the call. The machine has checked the arguments against the native's descriptor (kinds,
// and the classes of references) before the call.
int32_t native_pop_int();
int64_t native_pop_long();
Ref native_pop_ref();
void native_push_int(int32_t v);
void native_push_long(int64_t v);
void native_push_ref(Ref r);

// Throws a new exception of the class ("java/io/IOException") when the native returns.
void native_raise(const char* cls, const char* message);
bool native_exception_pending();

// Objects. Field and array accessors check the reference and index; a bad one yields 0.
uint8_t* native_heap_base();
uint32_t* native_object_words(Ref r);  // the object's first header word
int32_t native_field_int(Ref obj, const char* name);
Ref native_field_ref(Ref obj, const char* name);
void native_set_field_int(Ref obj, const char* name, int32_t v);
void native_set_field_ref(Ref obj, const char* name, Ref v);
void native_set_field_long(Ref obj, const char* name, int64_t v);
int32_t native_array_length(Ref arr);
void* native_array_data(Ref arr);  // first element, null for a non-array
// The bytes of a byte array from offset, length of them inside it; null with
// NullPointerException or IndexOutOfBoundsException pending otherwise.
uint8_t* native_array_range(Ref arr, int32_t offset, int32_t length);
// A primitive array of the given element type ('B', 'C', 'I', ...), zero-filled; 0 with
// OutOfMemoryError pending when the heap is exhausted.
Ref native_new_array(char elem, int32_t length);
// A block of raw bytes in the Java heap (a byte array) and its data.
Ref native_new_block(int32_t bytes, uint8_t** data);
Ref native_new_object(const char* cls);

// Strings.
Ref native_string_from_latin1(const char* text, std::size_t len);
Ref native_string_from_utf8(const char* text, std::size_t len);
Ref native_string_from_utf16(const uint16_t* text, std::size_t len);
Ref native_string_intern(Ref s);
int32_t native_string_length(Ref s);
// The string's characters (low bytes, ended by 0, cut to fit) in a shared 512-byte buffer
// (buf null) or the caller's; null for a null string.
char* native_string_text(Ref s, char* buf = nullptr, std::size_t size = 0);
// The characters (low bytes, ended by 0) in a new block from alloc (the phone heap, say);
// null for a null string, and null with OutOfMemoryError pending when alloc fails.
char* native_string_copy(Ref s, void* (*alloc)(void* ctx, std::size_t bytes), void* ctx);
// Copies the characters into out (at most max); returns how many the string has.
int32_t native_string_chars(Ref s, uint16_t* out, int32_t max);

// Roots. Temporary roots last until the native returns; a global root is a static cell
// the collector reads until it is removed.
void native_temp_root(Ref* cell);
void native_global_root_add(Ref* cell);
void native_global_root_remove(Ref* cell);
// Runs fn(obj, data) when obj is collected (before its memory is reused; fn may read the
// object but must not allocate).
void native_cleanup_register(Ref obj, void (*fn)(Ref obj, void* data), void* data);

// Heap.
void native_gc();
uint32_t native_heap_total();
uint32_t native_heap_free_bytes();

// Classes: an opaque class handle, found by slashed name ("java/lang/String") among the
// loaded classes or loaded now; null when there is none.
struct Class;
Class* native_find_class(const char* name);
Class* native_class_of(Ref obj);
bool native_is_instance(Ref obj, Class* cls);
bool native_is_assignable(Class* from, Class* to);

// Threads. A thread handle stays valid until the thread ends; keep the thread's Java
// object in a global root while a native holds its handle.
struct VmThread;
VmThread* native_current_thread();
Ref native_thread_object(VmThread* t);
VmThread* native_thread_of(Ref thread_object);
// Suspends the current thread: others run once the native returns; its result may then be
// pushed later, by whoever resumes it (from a port hook or a native, on the machine's thread).
void native_suspend_current();
void native_resume(VmThread* t);
void native_resume_with_exception(VmThread* t, const char* cls, const char* message);
void native_push_int_to(VmThread* t, int32_t v);
void native_push_ref_to(VmThread* t, Ref r);
void native_push_long_to(VmThread* t, int64_t v);
bool native_has_runnable_thread();

// Resources of the running suite (its class path), by name without a leading '/': a
// handle (>= 0) or -1 when missing; the next byte or -1 at the end; close.
int native_resource_open(const char* utf8_name);
int native_resource_read(int handle);
void native_resource_close(int handle);

}  // namespace jvm
