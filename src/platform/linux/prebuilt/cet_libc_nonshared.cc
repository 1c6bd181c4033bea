// Linked into the x86-64 glibc add-on (prebuilt or from source), with cet_crti.S: the two
// functions the add-on would otherwise take from glibc's libc_nonshared.a,
// which Debian builds without CET (its objects would make the linker drop
// the add-on's CET note). Each is what glibc's own is: a call into libc.so.6
// naming this object, whose handle is __dso_handle.
extern "C" {

extern void* __dso_handle;
int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
int __register_atfork(void (*prepare)(), void (*parent)(), void (*child)(), void* dso);

__attribute__((visibility("hidden"))) int atexit(void (*function)()) {
  return __cxa_atexit(reinterpret_cast<void (*)(void*)>(function), nullptr, &__dso_handle);
}

__attribute__((visibility("hidden"))) int pthread_atfork(void (*prepare)(), void (*parent)(),
                                                         void (*child)()) {
  return __register_atfork(prepare, parent, child, &__dso_handle);
}

}  // extern "C"
