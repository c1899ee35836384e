// A process-wide instance pointer: the first object of a class made while
// none exists becomes the instance, and destroying it clears the pointer, so
// the pointer is null before the object is made and after it is destroyed.
#pragma once

template <class T>
class TSingletonPtr {
public:
  static T* instance() { return s_instance; }

  TSingletonPtr(const TSingletonPtr&) = delete;
  TSingletonPtr& operator=(const TSingletonPtr&) = delete;

protected:
  TSingletonPtr() {
    if (s_instance == nullptr)
      s_instance = static_cast<T*>(this);
  }
  ~TSingletonPtr() {
    if (s_instance == static_cast<T*>(this))
      s_instance = nullptr;
  }

private:
  static inline T* s_instance = nullptr;
};
