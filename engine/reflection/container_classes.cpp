#include "engine/reflection/container_classes.h"

#include <algorithm>
#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"

namespace Radad {

// A PString value takes its own copy of the characters.
template <>
struct PReflectionAssign<PString> {
  static void assign(PString& destination, const PString& source) {
    if (&destination == &source) {
      return;
    }
    uintptr_t copy = 0;
    assignString(&copy, source.m_buffer);
    releaseString(&destination.m_buffer);
    destination.m_buffer = copy;
  }
};

template <>
struct PReflectionAssign<PSharray<PString>> {
  static void assign(PSharray<PString>& destination, const PSharray<PString>& source) {
    assignStrings(destination, source);
  }
};

void PReflectionAssign<PArray<PString>>::assign(PArray<PString>& destination, const PArray<PString>& source) {
  if (&destination == &source) {
    return;
  }
  PArray<PString> copy;
  if (source.count() != 0 && copy.resize(source.count()) == kResultOk) {
    for (uint32_t i = 0; i < source.count(); ++i) {
      copy[i].m_buffer = 0;
      assignString(&copy[i].m_buffer, source[i].m_buffer);
    }
  }
  releaseStringArrayElements(destination);
  destination = std::move(copy);
}

namespace {

// The words of a PSharray<PString>: count word, then the inline string or the
// pointer to the string array.
struct RawStrings {
  uint32_t m_countWord;
  uint32_t m_padding;
  uintptr_t m_slot;
};
static_assert(sizeof(RawStrings) == sizeof(PSharray<PString>));

RawStrings& raw(PSharray<PString>& array) { return reinterpret_cast<RawStrings&>(array); }
const RawStrings& raw(const PSharray<PString>& array) { return reinterpret_cast<const RawStrings&>(array); }

uintptr_t* elementWords(RawStrings& r) {
  const uint32_t count = r.m_countWord & kCountMask;
  if (count > 1) {
    return reinterpret_cast<uintptr_t*>(r.m_slot);
  }
  return count == 1 ? &r.m_slot : nullptr;
}

// Frees what the array owns: the inline string, or the array with its strings.
void releaseOwned(RawStrings& r) {
  if ((r.m_countWord & kBorrowedStorageBit) != 0) {
    return;
  }
  const uint32_t count = r.m_countWord & kCountMask;
  if (count > 1) {
    freeStringArray(reinterpret_cast<uintptr_t*>(r.m_slot), count);
  } else if (count == 1) {
    releaseString(&r.m_slot);
  }
}

void registerString(PClassDescriptor& d) {
  static PClassDataMember buffer(d, PTypeDefault<PUInt64>::getType(), "m_buffer", 0, 0);
}

class PStringDescriptor final : public PClassDescriptorConcrete<PString, PBase> {
public:
  PStringDescriptor() : PClassDescriptorConcrete("PString", registerString) {}
  // Destroying a string in place frees owned characters.
  void destructInPlace(void* base) override { releaseString(&static_cast<PString*>(base)->m_buffer); }
};

constexpr int32_t kCountOffset = 0;
constexpr int32_t kStorageOffset = 8;

uint32_t stringCount(const PSharray<PString>* array) { return raw(*array).m_countWord & kCountMask; }

void* stringElementsOf(PSharray<PString>* array) { return stringElements(*array); }

PResult setStringElementsOf(PSharray<PString>* array, void* elements, int32_t count) {
  RawStrings& r = raw(*array);
  if (count == 1 && elements == &r.m_slot) {
    stringClassDescriptor().applyDefaultValues(elements, 1);
    return kResultOk;
  }
  return setStringElements(*array, static_cast<PString*>(elements), count);
}

void registerStringSharray(PClassDescriptor& d) {
  static PClassDataMemberArrayDynamic<PSharray<PString>> elements(
      d, stringClassDescriptor(), "m_u", kStorageOffset, kMemberInlineSingle, sizeof(PString), stringCount,
      stringElementsOf, setStringElementsOf);
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", kCountOffset, 0);
  static PAnnotationWithValue<uint32_t> countMask(writeMaskAnnotationType(), kCountMask);
  count.addAnnotation(countMask);
}

// Container descriptors are named by their first named request and register
// their members only then.
template <class T>
class PContainerDescriptor : public PClassDescriptorConcrete<T, PBase> {
public:
  explicit PContainerDescriptor(PRegisterMembers registerMembers)
      : PClassDescriptorConcrete<T, PBase>(nullptr, registerMembers) {}
  void registerClass() override {
    if (this->m_name != nullptr) {
      this->registerOnce(this->m_registerMembers);
    }
  }
  void name(const char* name) {
    std::call_once(m_named, [&] {
      this->m_name = name;
      this->registerClass();
    });
  }

private:
  std::once_flag m_named;
};

class PStringSharrayDescriptor final : public PContainerDescriptor<PSharray<PString>> {
public:
  PStringSharrayDescriptor() : PContainerDescriptor(registerStringSharray) {}
  bool constructInPlace(void* blockStart) override {
    std::memset(blockStart, 0, sizeof(PSharray<PString>));
    return true;
  }
  void destructInPlace(void* base) override { releaseStrings(*static_cast<PSharray<PString>*>(base)); }
};

} // namespace

PClassDescriptor& stringClassDescriptor() {
  static PStringDescriptor descriptor;
  return descriptor;
}

PClassDescriptor& byteArrayDescriptor(const char* name) { return PClassDescriptorConcrete<PArray<PUInt8>>::getInstance(name); }

PClassDescriptor& stringArrayDescriptor(const char* name) {
  return PClassDescriptorConcrete<PArray<PString>>::getInstance(name);
}

void releaseStringArrayElements(PArray<PString>& array) {
  if (!array.isBorrowed()) {
    for (PString& string : array) {
      releaseString(&string.m_buffer);
    }
    array.releaseStorage();
  }
}

PClassDescriptor& wordArrayDescriptor(const char* name) {
  return PClassDescriptorConcrete<PArray<PUInt32>>::getInstance(name);
}

PClassDescriptor& stringSharrayDescriptor(const char* name) {
  static PStringSharrayDescriptor descriptor;
  if (name != nullptr) {
    descriptor.name(name);
  }
  return descriptor;
}

PResult resizeBytes(PArray<uint8_t>& array, uint32_t count) {
  if (array.count() == count) {
    return kResultOk;
  }
  if (count == 0) {
    return array.releaseStorage();
  }
  auto* block = static_cast<uint8_t*>(engineAllocate(count, 1, -1));
  if (block == nullptr) {
    return kResultOutOfMemory;
  }
  const uint32_t kept = std::min(count, array.count());
  if (kept != 0) {
    std::memcpy(block, array.data(), kept);
  }
  std::memset(block + kept, 0, count - kept);
  array.adoptStorage(block, count);
  return kResultOk;
}

PResult reallocateBytes(PArray<uint8_t>& array, uint32_t count) {
  if (count == 0) {
    return array.releaseStorage();
  }
  auto* block = static_cast<uint8_t*>(engineAllocate(count, 1, -1));
  if (block == nullptr) {
    return kResultOutOfMemory;
  }
  array.adoptStorage(block, count);
  return kResultOk;
}

PString* stringElements(PSharray<PString>& array) { return reinterpret_cast<PString*>(elementWords(raw(array))); }

PResult resizeStrings(PSharray<PString>& array, uint32_t count) {
  RawStrings& r = raw(array);
  const uint32_t oldCount = r.m_countWord & kCountMask;
  const uint32_t kept = std::min(count, oldCount);
  uintptr_t* oldWords = elementWords(r);
  uintptr_t slot = 0;
  if (count > 1) {
    auto* words = static_cast<uintptr_t*>(engineAllocate(static_cast<size_t>(count) * sizeof(uintptr_t), 8, -1));
    if (words == nullptr) {
      return kResultOutOfMemory;
    }
    std::memset(words, 0, static_cast<size_t>(count) * sizeof(uintptr_t));
    duplicateStringArray(words, oldWords, kept);
    slot = reinterpret_cast<uintptr_t>(words);
  } else if (count == 1 && kept == 1) {
    assignString(&slot, oldWords[0]);
  }
  releaseOwned(r);
  r.m_countWord = count;
  r.m_slot = slot;
  return kResultOk;
}

PResult setStringElements(PSharray<PString>& array, PString* elements, int32_t count) {
  if (count < 0) {
    return kResultOutOfRange;
  }
  RawStrings& r = raw(array);
  if (count == 1) {
    uintptr_t slot = 0;
    assignString(&slot, elements != nullptr ? elements[0].m_buffer : 0);
    releaseOwned(r);
    r.m_countWord = 1;
    r.m_slot = slot;
    return kResultOk;
  }
  if (reinterpret_cast<uintptr_t>(elements) != r.m_slot) {
    releaseOwned(r);
  }
  r.m_countWord = static_cast<uint32_t>(count) | kBorrowedStorageBit;
  r.m_slot = reinterpret_cast<uintptr_t>(elements);
  return kResultOk;
}

void releaseStrings(PSharray<PString>& array) {
  RawStrings& r = raw(array);
  releaseOwned(r);
  r.m_countWord = 0;
  r.m_slot = 0;
}

PResult assignStrings(PSharray<PString>& destination, const PSharray<PString>& source) {
  if (&destination == &source) {
    return kResultOk;
  }
  RawStrings copy{0, 0, 0};
  RawStrings& from = const_cast<RawStrings&>(raw(source));
  const uint32_t count = from.m_countWord & kCountMask;
  const uintptr_t* words = elementWords(from);
  if (count == 1) {
    assignString(&copy.m_slot, words[0]);
  } else if (count > 1) {
    auto* array = static_cast<uintptr_t*>(engineAllocate(static_cast<size_t>(count) * sizeof(uintptr_t), 8, -1));
    if (array == nullptr) {
      return kResultOutOfMemory;
    }
    duplicateStringArray(array, words, count);
    copy.m_slot = reinterpret_cast<uintptr_t>(array);
  }
  copy.m_countWord = count;
  RawStrings& to = raw(destination);
  releaseOwned(to);
  to = copy;
  return kResultOk;
}

} // namespace Radad
