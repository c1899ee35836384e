#include "engine/reflection/class_descriptor.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "engine/core/tty.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"

namespace Radad {

namespace {

// The next class id to hand out; the first descriptor gets 0.
constinit std::atomic<int32_t> g_classIdCounter{0};

class PNativeClassLayout final : public PClassLayoutInterface {};

bool isNativeLayout(const PClassLayoutInterface* layout) {
  return layout == nullptr || layout == &PClassLayoutInterface::getDefault();
}

uint32_t layoutClassSize(const PClassLayoutInterface* layout, const PType& type) {
  return layout == nullptr ? type.m_size : layout->classSize(type);
}

uint32_t layoutPointerSize(const PClassLayoutInterface* layout) { return layout == nullptr ? 8 : layout->pointerSize(); }

// Copies length bytes to destination, clipped to [begin, end) of the buffer.
void copyClipped(uint8_t* begin, uint8_t* end, uint8_t* destination, const uint8_t* source, int64_t length) {
  uint8_t* from = std::max(destination, begin);
  uint8_t* to = std::min(destination + length, end);
  if (to > from) {
    std::memcpy(from, source + (from - destination), static_cast<size_t>(to - from));
  }
}

void fillClipped(uint8_t* begin, uint8_t* end, uint8_t* destination, uint8_t value, int64_t length) {
  uint8_t* from = std::max(destination, begin);
  uint8_t* to = std::min(destination + length, end);
  if (to > from) {
    std::memset(from, value, static_cast<size_t>(to - from));
  }
}

void deleteRunTimeRecords(PSimpleDoubleListLink& head) {
  PSimpleDoubleListLink* link = head.m_next;
  while (link != &head) {
    PSimpleDoubleListLink* next = link->m_next;
    PClassCallable* record = PSimpleDoubleListElement<PClassCallable>::elementOf(link);
    if ((record->m_flags & 1) != 0) {
      record->unlink();
      engineFree(const_cast<char*>(record->m_name));
      delete record;
    }
    link = next;
  }
}

PClassCallable* findCallable(const PSimpleDoubleListLink& head, const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (PSimpleDoubleListLink* link = head.m_next; link != &head; link = link->m_next) {
    PClassCallable* record = PSimpleDoubleListElement<PClassCallable>::elementOf(link);
    if (record->m_name != nullptr && std::strcmp(record->m_name, name) == 0) {
      return record;
    }
  }
  return nullptr;
}

// object = (object & ~mask) | (mask & source), byte by byte or 16 at a time.
void blend(uint8_t* object, const uint8_t* mask, const uint8_t* source, uint32_t size, bool wide) {
  uint32_t i = 0;
  if (wide) {
    for (; i + 16 <= size; i += 16) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
      const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(object + i));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(object + i), _mm_or_si128(_mm_andnot_si128(m, o), _mm_and_si128(m, d)));
    }
  }
  for (; i < size; ++i) {
    object[i] = static_cast<uint8_t>((object[i] & ~mask[i]) | (mask[i] & source[i]));
  }
}

bool overlaps(const uint8_t* a, const uint8_t* b, uint32_t size) { return a < b + size && b < a + size; }

} // namespace

PAnnotation* PAnnotatable::findAnnotation(const char* typeName) const {
  for (PSimpleDoubleListLink* link = m_annotations.m_next; link != &m_annotations; link = link->m_next) {
    auto* annotation = static_cast<PTypedAnnotation*>(PSimpleDoubleListElement<PAnnotation>::elementOf(link));
    if (annotation->m_annotationType != nullptr && annotation->m_annotationType->m_name != nullptr &&
        std::strcmp(annotation->m_annotationType->m_name, typeName) == 0) {
      return annotation;
    }
  }
  return nullptr;
}

PResult PClassLayoutInterface::getClassPadding(const PType&, int32_t* front, int32_t* back) const {
  *front = 0;
  *back = 0;
  return kResultOk;
}

PResult PClassLayoutInterface::getBaseAdjustment(const PType&, int32_t* toBase, int32_t* inBlock) const {
  *toBase = 0;
  *inBlock = 0;
  return kResultOk;
}

const PClassLayoutInterface& PClassLayoutInterface::getDefault() {
  static PNativeClassLayout layout;
  return layout;
}

PClassDescriptor::PClassDescriptor(PNamespace* ns, const char* name, uint32_t size, uint32_t alignment,
                                   PClassDescriptor* parent, int32_t offsetFromParent)
    : PType(name, size, alignment), m_namespace(ns), m_parent(parent),
      m_runtimeClassId(g_classIdCounter.fetch_add(1, std::memory_order_relaxed)),
      m_offsetFromParent(offsetFromParent) {}

PClassDescriptor::~PClassDescriptor() {
  int32_t expected = m_runtimeClassId + 1;
  g_classIdCounter.compare_exchange_strong(expected, m_runtimeClassId);
  if (PSimpleDoubleListLink::isLinked()) {
    removeFromNamespace(this);
  }
  deleteRunTimeRecords(m_methods);
  deleteRunTimeRecords(m_functions);
  PSimpleDoubleList::unlinkAll(m_dataMembers);
  PSimpleDoubleList::unlinkAll(m_methods);
  PSimpleDoubleList::unlinkAll(m_functions);
  PSimpleDoubleList::unlinkAll(m_staticMembers);
  PSimpleDoubleList::unlinkAll(m_annotations);
}

int32_t PClassDescriptor::classIdCounter() { return g_classIdCounter.load(std::memory_order_relaxed); }

void PClassDescriptor::takeNewClassId() { m_runtimeClassId = g_classIdCounter.fetch_add(1, std::memory_order_relaxed); }

PResult PClassDescriptor::addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) {
  const int64_t end = static_cast<int64_t>(member->m_offset) + elementSize(*member, layout) +
                      m_offsetToBaseInAllocatedBlock - m_offsetToBase;
  if (end > static_cast<int64_t>(m_size)) {
    return kResultOutOfRange;
  }
  if (member->m_name == nullptr) {
    return kResultMissing;
  }
  if (findDataMember(member->m_name) != nullptr) {
    return kResultDuplicate;
  }
  static_cast<PSimpleDoubleListElement<PClassMember>*>(member)->linkBefore(&m_dataMembers);
  return kResultOk;
}

void PClassDescriptor::removeDataMember(PClassDataMember* member) {
  static_cast<PSimpleDoubleListElement<PClassMember>*>(member)->unlink();
}

bool PClassDescriptor::constructInPlace(void*) { return false; }
int32_t PClassDescriptor::pushObjectsOfClass(void*, lua_State*, const char*) { return -1; }
PResult PClassDescriptor::fixupInstanceList(PInstanceList*) { return kResultOk; }
void PClassDescriptor::visitChildClasses(void*, PChildClassVisitor*) {}

void PClassDescriptor::computeOffsets() {
  // Both sums come from the parent chain alone, not from the parents' stored
  // results, so a class made ready before the namespace's start-up still
  // gets its right offsets. A value is stored only when it changes: readers
  // on other threads never meet a write once the offsets are settled.
  const PClassDescriptor* root = &PBase::staticClassDescriptor();
  int32_t toBase = 0;
  int32_t inBlock = 0;
  for (const PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    if (cls != root) {
      toBase += cls->m_offsetFromParent;
    }
    inBlock += std::max(0, cls->m_offsetFromParent);
  }
  if (m_offsetToBase != toBase) {
    m_offsetToBase = toBase;
  }
  if (m_offsetToBaseInAllocatedBlock != inBlock) {
    m_offsetToBaseInAllocatedBlock = inBlock;
  }
}

bool PClassDescriptor::isTypeOf(const PClassDescriptor& other) const {
  for (const PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    if (cls == &other) {
      return true;
    }
  }
  return false;
}

PClassDataMember* PClassDescriptor::firstDataMember() const {
  if (m_dataMembers.m_next == &m_dataMembers) {
    return nullptr;
  }
  return static_cast<PClassDataMember*>(PSimpleDoubleListElement<PClassMember>::elementOf(m_dataMembers.m_next));
}

PClassDataMember* PClassDescriptor::nextDataMember(const PClassDataMember* member) const {
  PSimpleDoubleListLink* next = static_cast<const PSimpleDoubleListElement<PClassMember>*>(member)->m_next;
  if (next == &m_dataMembers) {
    return nullptr;
  }
  return static_cast<PClassDataMember*>(PSimpleDoubleListElement<PClassMember>::elementOf(next));
}

PClassDataMember* PClassDescriptor::findDataMember(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (const PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    for (PClassDataMember* m = cls->firstDataMember(); m != nullptr; m = cls->nextDataMember(m)) {
      if (m->m_name != nullptr && std::strcmp(m->m_name, name) == 0) {
        return m;
      }
    }
  }
  return nullptr;
}

PClassCallable* PClassDescriptor::findOwnMethod(const char* name) const { return findCallable(m_methods, name); }
PClassCallable* PClassDescriptor::findOwnFunction(const char* name) const { return findCallable(m_functions, name); }

PClassCallable* PClassDescriptor::findMethodInHierarchy(const PClassDescriptor* cls, const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (; cls != nullptr; cls = cls->m_parent) {
    if (PClassCallable* record = cls->findOwnMethod(name)) {
      return record;
    }
  }
  return nullptr;
}

PClassCallable* PClassDescriptor::findFunctionInHierarchy(const PClassDescriptor* cls, const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (; cls != nullptr; cls = cls->m_parent) {
    if (PClassCallable* record = cls->findOwnFunction(name)) {
      return record;
    }
  }
  return nullptr;
}

void PClassDescriptor::addMethod(PClassCallable& record, const char* name, PCaller* caller) {
  if (findOwnMethod(name) == nullptr && !record.isLinked()) {
    record.m_owner = this;
    record.m_name = name;
    record.linkBefore(&m_methods);
  }
  record.m_caller = caller;
}

void PClassDescriptor::addFunction(PClassCallable& record, const char* name, PCaller* caller) {
  if (findOwnFunction(name) == nullptr && !record.isLinked()) {
    record.m_owner = this;
    record.m_name = name;
    record.linkBefore(&m_functions);
  }
  record.m_caller = caller;
}

PClassStaticMember* PClassDescriptor::findOwnStaticMember(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (PSimpleDoubleListLink* link = m_staticMembers.m_next; link != &m_staticMembers; link = link->m_next) {
    PClassStaticMember* record = PSimpleDoubleListElement<PClassStaticMember>::elementOf(link);
    if (record->m_name != nullptr && std::strcmp(record->m_name, name) == 0) {
      return record;
    }
  }
  return nullptr;
}

void PClassDescriptor::addStaticMember(PClassStaticMember& record, const char* name, uint32_t flags, const PType& type,
                                       void* address) {
  if (findOwnStaticMember(name) == nullptr && !record.isLinked()) {
    record.m_owner = this;
    record.m_name = name;
    record.m_flags = flags;
    record.m_type = &type;
    record.m_address = address;
    record.linkBefore(&m_staticMembers);
  }
}

namespace {

// Runs body once for a state word (0 not run, 1 running, 2 done); callers that
// arrive while it runs wait until it is done. Finishing costs no system call
// when nobody waits, where std::call_once wakes waiters unconditionally: a
// start-up that readies thousands of classes pays one call per class for that.
template <class Body>
void runOnce(std::atomic<uint32_t>& state, Body&& body) {
  uint32_t seen = state.load(std::memory_order_acquire);
  if (seen == 2) {
    return;
  }
  seen = 0;
  if (state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
    body();
    state.store(2, std::memory_order_release);
    state.notify_all();
    return;
  }
  while (seen != 2) {
    state.wait(seen, std::memory_order_acquire);
    seen = state.load(std::memory_order_acquire);
  }
}

} // namespace

void PClassDescriptor::registerOnce(void (*registerMembers)(PClassDescriptor&)) {
  runOnce(m_registerOnce, [this, registerMembers] {
    addToClassLookup(this);
    if (registerMembers != nullptr) {
      registerMembers(*this);
    }
    addToNamespace(this);
  });
}

void PClassDescriptor::makeReady() {
  if (hasFlags(kClassReady)) {
    return;
  }
  if (!hasFlags(kClassRegistered)) {
    registerClass();
  }
  if (hasFlags(kClassDynamic)) {
    // Run-time classes are rebuilt whenever their layout changes.
    buildDefaultBuffer(nullptr);
    buildMasks(nullptr);
    return;
  }
  // Compiled classes build their images once; other threads wait here, and
  // the ready flag is raised only when the masks are complete too.
  runOnce(m_readyOnce, [this] {
    if (m_defaultBuffer == nullptr || m_validationBuffer == nullptr) {
      return;
    }
    // The image is built and destroyed at the base offset: make sure it is
    // known even when no namespace start-up has computed it yet.
    computeOffsets();
    buildDefaultBuffer(nullptr);
    clearFlags(kClassReady);
    buildMasks(nullptr);
    setFlags(kClassReady);
  });
}

uint8_t* PClassDescriptor::getDefaultBuffer() {
  makeReady();
  return m_defaultBuffer;
}

uint8_t* PClassDescriptor::getValidationBuffer() {
  makeReady();
  return m_validationBuffer;
}

uint8_t* PClassDescriptor::getWriteMask() {
  makeReady();
  return m_writeMask;
}

void* PClassDescriptor::getDefaultObject() {
  if (m_defaultObject != nullptr) {
    return m_defaultObject;
  }
  makeReady();
  if (m_defaultBuffer == nullptr) {
    return nullptr;
  }
  setFlags(kClassDefaultHandedOut);
  return m_defaultBuffer + m_offsetToBaseInAllocatedBlock;
}

void PClassDescriptor::buildDefaultBuffer(const PClassLayoutInterface* layout) {
  if (m_defaultBuffer == nullptr || m_validationBuffer == nullptr || hasFlags(kClassReady)) {
    return;
  }
  uint8_t* objectBase = m_defaultBuffer + m_offsetToBaseInAllocatedBlock;
  if (hasFlags(kClassDynamic)) {
    buildFromParts(layout, objectBase);
  } else {
    std::memset(m_validationBuffer, 0xA5, m_size);
    std::memset(m_defaultBuffer, 0xA5, m_size);
    if (!hasFlags(kClassAbstract)) {
      for (PClassDescriptor* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (!ancestor->hasFlags(kClassRegistered)) {
          ttyPrintf(3,
                    "Class '%s' has not been added to a namespace which may result in a crash when destroying the "
                    "default buffer for a derived class.\n",
                    ancestor->m_name != nullptr ? ancestor->m_name : "");
        }
      }
      // The validation buffer serves as scratch space for one construction.
      if (constructInPlace(m_validationBuffer)) {
        if (!hasFlags(kClassNoDefaultConstructor)) {
          if (constructInPlace(m_defaultBuffer)) {
            if (std::memcmp(m_defaultBuffer, m_validationBuffer, m_size) != 0) {
              ttyPrintf(1,
                        "Class '%s' has a position dependant constructor and should be marked as having no default "
                        "constructor to avoid usage of the default buffer\n",
                        m_name != nullptr ? m_name : "");
              // Self-pointers and allocations in the image would be copied
              // into every new object: such objects are constructed in place.
              markPositionDependent();
            }
            destructInPlace(objectBase);
          }
        }
        std::memcpy(m_defaultBuffer, m_validationBuffer, m_size);
        destructInPlace(m_validationBuffer + m_offsetToBaseInAllocatedBlock);
      } else {
        buildFromParts(nullptr, objectBase);
      }
      uint8_t* end = m_defaultBuffer + m_size;
      for (PClassDataMember* m = firstDataMember(); m != nullptr; m = nextDataMember(m)) {
        PClassDescriptor* type = classOf(m->m_type);
        if ((m->m_flags & kMemberPointer) != 0 || type == nullptr ||
            ((m->m_flags & kMemberInlineSingle) == 0 && m->arrayKind() != kArraySharray)) {
          continue;
        }
        const uint8_t* source = type->getDefaultBuffer();
        if (source != nullptr) {
          copyClipped(m_defaultBuffer, end, objectBase + (m->m_offset - m_offsetToBase), source, type->m_size);
        }
      }
    }
  }
  setFlags(kClassReady);
}

void PClassDescriptor::buildFromParts(const PClassLayoutInterface* layout, uint8_t* objectBase) {
  uint8_t* end = m_defaultBuffer + m_size;
  if (m_parent != nullptr) {
    const uint8_t* parentDefault = m_parent->getDefaultBuffer();
    const uint32_t length = std::min(m_parent->m_size, layoutClassSize(layout, *m_parent));
    if (parentDefault != nullptr && m_size >= length) {
      copyClipped(m_defaultBuffer, end, objectBase - m_parent->m_offsetToBaseInAllocatedBlock, parentDefault, length);
    }
    if (m_parent->isPositionDependent()) {
      markPositionDependent();
    }
  }
  for (PClassDataMember* m = firstDataMember(); m != nullptr; m = nextDataMember(m)) {
    if ((m->m_flags & kMemberPointer) != 0 ||
        (m->arrayKind() == kArrayCallbacks && (m->m_flags & kMemberInlineSingle) == 0)) {
      continue;
    }
    PClassDescriptor* type = classOf(m->m_type);
    if (type == nullptr) {
      continue;
    }
    const uint8_t* source = type->getDefaultBuffer();
    if (source == nullptr) {
      continue;
    }
    if (type->isPositionDependent()) {
      markPositionDependent();
    }
    const uint32_t n = elementSize(*m, layout);
    const uint32_t count = m->layoutCount();
    uint8_t* destination = objectBase + type->m_offsetToBase - type->m_offsetToBaseInAllocatedBlock +
                           (m->m_offset - m_offsetToBase);
    for (uint32_t i = 0; i < count; ++i) {
      copyClipped(m_defaultBuffer, end, destination + static_cast<int64_t>(i) * n, source, std::min(n, type->m_size));
    }
  }
}

bool PClassDescriptor::buildMasks(const PClassLayoutInterface* layout) {
  if (m_validationBuffer == nullptr || m_writeMask == nullptr) {
    return false;
  }
  clearFlags(kClassHasSharray | kClassFullyCovered);
  std::memset(m_validationBuffer, 0xFF, m_size);
  std::memset(m_writeMask, 0, m_size);
  uint8_t* validation = m_validationBuffer + m_offsetToBaseInAllocatedBlock;
  uint8_t* writeMask = m_writeMask + m_offsetToBaseInAllocatedBlock;
  uint8_t* validationEnd = m_validationBuffer + m_size;
  uint8_t* writeMaskEnd = m_writeMask + m_size;
  if (m_parent != nullptr) {
    if (m_size >= m_parent->m_size && isNativeLayout(layout)) {
      const uint8_t* parentValidation = m_parent->getValidationBuffer();
      const uint8_t* parentMask = m_parent->getWriteMask();
      const int32_t shift = -m_parent->m_offsetToBaseInAllocatedBlock;
      if (parentValidation != nullptr && parentMask != nullptr) {
        copyClipped(m_validationBuffer, validationEnd, validation + shift, parentValidation, m_parent->m_size);
        copyClipped(m_writeMask, writeMaskEnd, writeMask + shift, parentMask, m_parent->m_size);
      }
    }
    if (m_parent->hasFlags(kClassHasSharray)) {
      setFlags(kClassHasSharray);
    }
  }
  for (PClassDataMember* m = firstDataMember(); m != nullptr; m = nextDataMember(m)) {
    PClassDescriptor* type = classOf(m->m_type);
    const bool pointerLike = m->isPointerLike();
    const uint32_t n = pointerLike ? layoutPointerSize(layout)
                                   : (type != nullptr ? layoutClassSize(layout, *type) : m->m_type->m_size);
    const uint32_t count = m->layoutCount();
    const int32_t position = m->m_offset - m_offsetToBase;
    uint8_t* d = validation + position;
    uint8_t* w = writeMask + position;
    const int64_t length = static_cast<int64_t>(n) * count;
    for (uint8_t* p = std::max(d, m_validationBuffer); p < std::min(d + length, validationEnd); ++p) {
      if (*p == 0) {
        ttyPrintf(1, "Data Member %s on class %s overlaps existing data members\n", m->m_name,
                  m_name != nullptr ? m_name : "");
        return false;
      }
    }
    if (pointerLike) {
      fillClipped(m_validationBuffer, validationEnd, d, 0, length);
      continue;
    }
    if (m->arrayKind() == kArraySharray) {
      setFlags(kClassHasSharray);
    }
    if (type != nullptr) {
      type->makeReady();
      for (uint32_t i = 0; i < count; ++i) {
        const int64_t step = static_cast<int64_t>(i) * n;
        const uint32_t typeBytes = std::min(n, type->m_size);
        if (type->m_validationBuffer != nullptr) {
          copyClipped(m_validationBuffer, validationEnd, d + step, type->m_validationBuffer, typeBytes);
        } else {
          fillClipped(m_validationBuffer, validationEnd, d + step, 0, n);
        }
        if (type->m_writeMask != nullptr) {
          copyClipped(m_writeMask, writeMaskEnd, w + step, type->m_writeMask, typeBytes);
        } else {
          fillClipped(m_writeMask, writeMaskEnd, w + step, 0xFF, n);
        }
      }
      continue;
    }
    fillClipped(m_validationBuffer, validationEnd, d, 0, length);
    if (const PAnnotation* annotation = m->findAnnotation(writeMaskAnnotationType().m_name)) {
      const uint32_t valueSize = static_cast<const PTypedAnnotation*>(annotation)->m_annotationType->m_valueType->m_size;
      copyClipped(m_writeMask, writeMaskEnd, w, static_cast<const uint8_t*>(annotation->getValue()), std::min(n, valueSize));
    } else {
      fillClipped(m_writeMask, writeMaskEnd, w, 0xFF, length);
    }
  }
  bool covered = true;
  for (uint32_t i = 0; i < m_size; ++i) {
    if (m_validationBuffer[i] != 0) {
      covered = false;
      break;
    }
  }
  if (covered) {
    setFlags(kClassFullyCovered);
  }
  return true;
}

void PClassDescriptor::constructInOwnPlace(uint8_t* blockStart) {
  constructInPlace(blockStart);
  if (hasFlags(kClassDynamic)) {
    // The constructor of the compiled ancestor covers its bytes; the
    // run-time part takes the default image.
    const uint32_t parentEnd = m_parent != nullptr ? m_parent->m_size : 0;
    if (m_size > parentEnd) {
      std::memcpy(blockStart + parentEnd, m_defaultBuffer + parentEnd, m_size - parentEnd);
    }
  }
}

bool PClassDescriptor::applyDefaultValues(void* firstBase, uint32_t count) {
  if (hasFlags(kClassFullyCovered)) {
    return true;
  }
  makeReady();
  if (m_defaultBuffer == nullptr || m_validationBuffer == nullptr) {
    return false;
  }
  if (firstBase == nullptr || count == 0) {
    return true;
  }
  uint8_t* block = static_cast<uint8_t*>(firstBase) - m_offsetToBaseInAllocatedBlock;
  if (isPositionDependent()) {
    // Uncovered bytes come from a construction at the object itself, covered
    // bytes keep the loaded values.
    uint8_t local[512];
    uint8_t* saved = m_size <= sizeof local ? local : static_cast<uint8_t*>(engineAllocate(m_size, 16, -1));
    if (saved == nullptr) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i, block += m_size) {
      std::memcpy(saved, block, m_size);
      constructInOwnPlace(block);
      for (uint32_t b = 0; b < m_size; ++b) {
        block[b] = static_cast<uint8_t>((saved[b] & ~m_validationBuffer[b]) | (m_validationBuffer[b] & block[b]));
      }
    }
    if (saved != local) {
      engineFree(saved);
    }
    return true;
  }
  for (uint32_t i = 0; i < count; ++i, block += m_size) {
    const bool wide = m_size >= 16 && !overlaps(block, m_defaultBuffer, m_size) &&
                      !overlaps(block, m_validationBuffer, m_size);
    blend(block, m_validationBuffer, m_defaultBuffer, m_size, wide);
  }
  return true;
}

void* PClassDescriptor::constructDefault(void* base) {
  makeReady();
  uint8_t* block = static_cast<uint8_t*>(base) - m_offsetToBaseInAllocatedBlock;
  if (isPositionDependent()) {
    constructInOwnPlace(block);
    return base;
  }
  if (m_defaultBuffer != nullptr) {
    std::memcpy(block, m_defaultBuffer, m_size);
    return base;
  }
  if (!constructInPlace(block)) {
    return nullptr;
  }
  for (PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    for (PClassDataMember* m = cls->firstDataMember(); m != nullptr; m = cls->nextDataMember(m)) {
      PClassDescriptor* type = classOf(m->m_type);
      if ((m->m_flags & kMemberPointer) != 0 || m->arrayKind() == kArrayCallbacks || type == nullptr) {
        continue;
      }
      uint8_t* element = static_cast<uint8_t*>(base) + type->m_offsetToBase + (m->m_offset - cls->m_offsetToBase);
      const uint32_t count = m->layoutCount();
      for (uint32_t i = 0; i < count; ++i, element += type->m_size) {
        if (!cls->hasFlags(kClassDynamic)) {
          type->destructInPlace(element);
        }
        if (const uint8_t* source = type->getDefaultBuffer()) {
          std::memcpy(element - type->m_offsetToBaseInAllocatedBlock, source, type->m_size);
        }
      }
    }
  }
  return base;
}

void PClassDescriptor::copyMembers(const PClassDescriptor& cls, const void* sourceBase, void* destinationBase) {
  if (destinationBase == nullptr) {
    return;
  }
  auto* source = static_cast<uint8_t*>(const_cast<void*>(sourceBase));
  auto* destination = static_cast<uint8_t*>(destinationBase);
  for (const PClassDescriptor* owner = &cls; owner != nullptr; owner = owner->m_parent) {
    for (PClassDataMember* m = owner->firstDataMember(); m != nullptr; m = owner->nextDataMember(m)) {
      const int32_t offset = m->m_offset - owner->m_offsetToBase;
      const uint32_t kind = m->arrayKind();
      const bool pointer = (m->m_flags & kMemberPointer) != 0;
      if (kind == kArrayCallbacks || kind == kArrayRadad || kind == kArraySharray) {
        PClassDataMemberArray* array = m->asArray();
        array->setElements(destination, array->getElements(source), static_cast<int32_t>(array->getCount(source)));
      } else if (classOf(m->m_type) == nullptr || pointer) {
        const uint32_t element = m->isPointerLike() ? 8 : m->m_type->m_size;
        std::memcpy(destination + offset, source + offset, static_cast<size_t>(m->layoutCount()) * element);
      }
      PClassDescriptor* type = classOf(m->resolveType(source));
      if (type == nullptr || pointer || kind == kArrayRadad || kind == kArraySharray) {
        continue;
      }
      uint32_t count = m->layoutCount();
      if (kind == kArrayCallbacks) {
        if ((m->m_flags & kMemberInlineSingle) == 0 || m->asArray()->getCount(source) != 1) {
          continue;
        }
        count = 1;
      }
      const int32_t start = type->m_offsetToBase + offset;
      for (uint32_t i = 0; i < count; ++i) {
        const int64_t at = start + static_cast<int64_t>(i) * type->m_size;
        copyMembers(*type, source + at, destination + at);
      }
    }
  }
}

bool PClassDescriptor::swapMembers(void* ownPart, bool forward) const {
  uint8_t* base = static_cast<uint8_t*>(ownPart) + m_offsetToBase;
  for (const PClassDescriptor* cls = this; cls != nullptr; cls = cls->m_parent) {
    const PSimpleDoubleListLink& head = cls->m_dataMembers;
    PSimpleDoubleListLink* link = forward ? head.m_next : head.m_previous;
    while (link != &head) {
      PSimpleDoubleListLink* next = forward ? link->m_next : link->m_previous;
      visitElements(base, forward,
                    *static_cast<PClassDataMember*>(PSimpleDoubleListElement<PClassMember>::elementOf(link)));
      link = next;
    }
  }
  return true;
}

} // namespace Radad
