// A process-wide instance pointer: the first object of a class made while
// none exists becomes the instance, and destroying it clears the pointer, so
// the pointer is null before the object is made and after it is destroyed.
#pragma once

template <class T>
class TSingletonPtr {
public:
  static T* instance() { return static_cast<T*>(s_instance); }

  TSingletonPtr(const TSingletonPtr&) = delete;
  TSingletonPtr& operator=(const TSingletonPtr&) = delete;

protected:
  TSingletonPtr() {
    // Kept as the base pointer: the derived object is not built yet here.
    if (s_instance == nullptr)
      s_instance = this;
  }
  ~TSingletonPtr() {
    if (s_instance == this)
      s_instance = nullptr;
  }

private:
  static inline TSingletonPtr* s_instance = nullptr;
};
