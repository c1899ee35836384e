#include "engine/gameplay/trigger.h"

#include <cctype>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/container/freelist.h"
#include "engine/core/tty.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/oriented_box.h"
#include "engine/gameplay/scriptable_component.h"
#include "engine/inputs/input_semantics.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/async_process.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"

namespace Radad::PGameplay {

// ---- Trigger kinds ----

namespace {

constexpr uint32_t kKindNameBlock = 64;  // bytes of a run-time kind's name

PTriggerType* g_firstKind = nullptr;

bool sameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) {
      return false;
    }
    if (ca == 0) {
      return true;
    }
  }
}

PFreelist& kindRecords() {
  static PFreelist records("PTriggerType", sizeof(PTriggerType), 256, 8);
  return records;
}

PFreelist& kindNames() {
  static PFreelist names("PTriggerType", kKindNameBlock, 256, 8);
  return names;
}

// Registers the static kinds once.
void registerStaticKinds() {
  static const bool registered = [] {
    PTriggerType::registerSemantic(PTriggerType::unsetTrigger());
    return true;
  }();
  (void)registered;
}

PResult writeKindName(const void* object, const char** name, uint32_t* length) {
  const auto* kind = static_cast<const PTriggerType*>(object);
  *name = kind != nullptr ? kind->m_name : nullptr;
  *length = *name != nullptr ? static_cast<uint32_t>(std::strlen(*name) + 1) : 0;
  return kResultOk;
}

PResult readKindName(const char* name, void** object) {
  PTriggerType* kind = nullptr;
  const PResult result = PTriggerType::find(&kind, name);
  *object = kind;
  return result;
}

class PTriggerTypeDescriptor final : public PNamedSemanticDescriptor {
public:
  PTriggerTypeDescriptor() : PNamedSemanticDescriptor("PTriggerType", sizeof(PTriggerType), 8) {
    m_referenceWriter = &writeKindName;
    m_referenceReader = &readKindName;
  }
  const char* getName(const void* kind) const override {
    return kind != nullptr ? static_cast<const PTriggerType*>(kind)->m_name : nullptr;
  }
  void* findByName(const char* name) override { return PTriggerType::findOrCreate(name); }
  // Fills a PArray<PTriggerType*> with every kind, newest first.
  PResult collectAll(void* target) override {
    PArray<PTriggerType*>& array = *static_cast<PArray<PTriggerType*>*>(target);
    uint32_t count = 0;
    for (PTriggerType* kind = PTriggerType::first(); kind != nullptr; kind = kind->m_next) {
      ++count;
    }
    if (count != array.count()) {
      PArray<PTriggerType*> fresh;
      if (fresh.resize(count) != kResultOk) {
        return kResultOutOfMemory;
      }
      array = static_cast<PArray<PTriggerType*>&&>(fresh);
    }
    uint32_t i = 0;
    for (PTriggerType* kind = PTriggerType::first(); kind != nullptr; kind = kind->m_next) {
      array[i++] = kind;
    }
    return kResultOk;
  }
};

} // namespace

PTriggerType& PTriggerType::unsetTrigger() {
  static PTriggerType record{"UnsetTrigger", nullptr, 0};
  return record;
}

PTriggerType* PTriggerType::first() {
  registerStaticKinds();
  return g_firstKind;
}

PResult PTriggerType::registerSemantic(PTriggerType& record) {
  if (record.m_name == nullptr) {
    return kResultNoStorage;
  }
  for (PTriggerType* kind = g_firstKind; kind != nullptr; kind = kind->m_next) {
    if (kind == &record || (kind->m_name != nullptr && std::strcmp(kind->m_name, record.m_name) == 0)) {
      return kResultDuplicate;
    }
  }
  record.m_next = g_firstKind;
  g_firstKind = &record;
  return kResultOk;
}

PTriggerType* PTriggerType::findOrCreate(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (PTriggerType* kind = first(); kind != nullptr; kind = kind->m_next) {
    if (kind->m_name != nullptr && sameIgnoringCase(kind->m_name, name)) {
      return kind;
    }
  }
  // A name block holds 63 characters and the terminator; longer names are refused.
  const size_t length = std::strlen(name);
  if (length >= kKindNameBlock) {
    return nullptr;
  }
  auto* characters = static_cast<char*>(kindNames().allocate());
  if (characters == nullptr) {
    return nullptr;
  }
  auto* record = static_cast<PTriggerType*>(kindRecords().allocate());
  if (record == nullptr) {
    kindNames().free(characters);
    return nullptr;
  }
  std::memcpy(characters, name, length + 1);
  record->m_name = characters;
  record->m_next = nullptr;
  record->m_createdAtRunTime = 1;
  registerSemantic(*record);
  return record;
}

PResult PTriggerType::find(PTriggerType** out, const char* name) {
  *out = findOrCreate(name);
  return *out != nullptr ? kResultOk : kResultNotFound;
}

PNamedSemanticDescriptor& PTriggerType::staticDescriptor() {
  static PTriggerTypeDescriptor descriptor;
  return descriptor;
}

// ---- Triggers ----

PTrigger::PTrigger() : m_type(&PTriggerType::unsetTrigger()) {
  registerStaticKinds();
  m_triggerReceivers.resize(0);
}

bool PTrigger::isTriggerType(const char* name) const {
  if (name == nullptr || m_type == nullptr || m_type->m_name == nullptr) {
    return false;
  }
  return std::strcmp(m_type->m_name, name) == 0;
}

void PTrigger::addEventTypes(PEvent::PEventHandlerList* list, PCluster* cluster) {
  if (list == nullptr || cluster == nullptr) {
    return;
  }
  list->addEventType("TriggerEntered", *cluster);
  list->addEventType("TriggerExited", *cluster);
}

PResult PTrigger::addReceiver(PTriggerReceiverComponent* receiver) {
  const uint32_t count = m_triggerReceivers.count();
  for (uint32_t i = 0; i < count; ++i) {
    if (*m_triggerReceivers.element(i) == receiver) {
      return kResultDuplicate;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (*m_triggerReceivers.element(i) == nullptr) {
      *m_triggerReceivers.element(i) = receiver;
      return kResultOk;
    }
  }
  if (m_triggerReceivers.resize(count + 1) != kResultOk) {
    return kResultOutOfMemory;
  }
  *m_triggerReceivers.element(count) = receiver;
  return kResultOk;
}

namespace {

const float kUnitMin[3] = {-0.5f, -0.5f, -0.5f};
const float kUnitMax[3] = {0.5f, 0.5f, 0.5f};

const char* nameOrUnknown(const PScripting::PScript& script) {
  const char* name = script.m_sourceName.c_str();
  return name != nullptr ? name : "UNKNOWN";
}

// Queues the receiver's handler for the scheduler's next update with a
// callback record in the asynchronous buffer (Algorithms of the trigger pass, step 6).
void runReceiverHandler(PTrigger& trigger, PQuarryComponent& quarry, PTriggerReceiverComponent& receiver,
                        const PScripting::PScriptCallbackHandler& handler, PScripting::PScheduler* scheduler) {
  lua_State* privateState = nullptr;
  PScripting::PScript* script = PScripting::getScriptFromTypedObject(handler, &privateState);
  if (script == nullptr) {
    return;
  }
  if (scheduler == nullptr) {
    ttyPrintf(1, "Can't run specified script because no script scheduler was supplied.  Falling back to native callbacks.\n");
    return;
  }
  const char* entryPoint = handler.m_entryPoint.c_str();
  if (entryPoint == nullptr || entryPoint[0] == '\0') {
    ttyPrintf(1, "No entry point declared for script '%s'", nameOrUnknown(*script));
    return;
  }
  bool known = false;
  for (const PString& function : script->m_functionNames) {
    if (function.c_str() != nullptr && std::strcmp(function.c_str(), entryPoint) == 0) {
      known = true;
      break;
    }
  }
  if (!known) {
    ttyPrintf(1, "Unable to find entryPoint '%s' in script '%s'", entryPoint, nameOrUnknown(*script));
    return;
  }
  // The data follows a 40-byte header; the record wants 16-byte alignment.
  constexpr uint32_t kRecordBytes = sizeof(PTriggerReceiverTypeCallbackData);
  void* data = PScripting::allocateAsyncProcess(scheduler->asyncProcessBuffer(), kRecordBytes + 8);
  if (data == nullptr) {
    // A null record would reach the script as an object it reads through.
    ttyPrintf(1, "Cannot allocate memory for trigger callback data in scheduler's async ring buffer; script '%s' will not run.\n",
              nameOrUnknown(*script));
    return;
  }
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(data) + 15) & ~uintptr_t{15};
  auto* record = ::new (reinterpret_cast<void*>(aligned)) PTriggerReceiverTypeCallbackData();
  record->m_triggerReceiverComponent.m_base = static_cast<PBase*>(&receiver);
  record->m_triggerReceiverComponent.m_class = receiver.m_componentType;
  record->m_trigger = &trigger;
  record->m_quarryComponent = &quarry;
  record->m_entryCount = receiver.m_entryCount;
  scheduler->queueScript(script, static_cast<PBase*>(record), &PTriggerReceiverTypeCallbackData::staticClassDescriptor(),
                         entryPoint, privateState);
}

} // namespace

void PTrigger::buildBoxes(POrientedBox& previous, POrientedBox& current) const {
  POrientedBox::fromMatrix(previous, m_previousLocalToWorldMatrix, kUnitMin, kUnitMax);
  POrientedBox::fromMatrix(current, *m_localToWorldMatrix, kUnitMin, kUnitMax);
}

void PTrigger::update(PQuarryComponent& quarry, const PQuarryVolumes& volumes, PScripting::PScheduler* scheduler) {
  if (!m_enabled || m_localToWorldMatrix == nullptr) {
    return;
  }
  POrientedBox previous;
  POrientedBox current;
  buildBoxes(previous, current);
  const bool wasInside = POrientedBox::overlaps(volumes.m_previous, previous);
  const bool isInside = POrientedBox::overlaps(volumes.m_current, current);
  if (wasInside != isInside) {
    raise(quarry, isInside, scheduler);
  }
}

bool PTrigger::raise(PQuarryComponent& quarry, bool entering, PScripting::PScheduler* scheduler) {
  bool delivered = false;
  if (m_owner != nullptr) {
    PTriggerEventData event;
    event.setEventName(entering ? "TriggerEntered" : "TriggerExited");
    event.m_eventEntity = m_owner->m_entity;
    event.m_trigger = this;
    event.m_quarry = &quarry;
    event.m_entering = entering;
    if (PEvent::PEventConnectorComponent* connector = PEvent::PEventConnectorComponent::findOnEntity(m_owner->m_entity)) {
      connector->triggerEvent(event);
      delivered = true;
    }
  }
  const uint32_t count = m_triggerReceivers.count();
  for (uint32_t i = 0; i < count; ++i) {
    PTriggerReceiverComponent* receiver = *m_triggerReceivers.element(i);
    if (receiver == nullptr) {
      continue;
    }
    if (entering) {
      ++receiver->m_entryCount;
    } else if (receiver->m_entryCount != 0) {
      --receiver->m_entryCount;
    }
    runReceiverHandler(*this, quarry, *receiver, entering ? receiver->m_entryHandler : receiver->m_exitHandler,
                       scheduler);
  }
  return delivered;
}

namespace {

// A trigger's boxes for the pass; rebuilt after an event was delivered, as
// the event's actions may move, disable or re-place any trigger at once.
struct TriggerBoxes {
  POrientedBox m_previous;
  POrientedBox m_current;
  const PWorldMatrix* m_builtFor;  // the matrix pointer the boxes were built with; null: not built
};

} // namespace

void updateTriggers(PQuarryComponent* const* quarries, uint32_t quarryCount, PTrigger* const* triggers,
                    uint32_t triggerCount, PScripting::PScheduler* scheduler) {
  PArray<TriggerBoxes> boxes;
  const bool cached = boxes.resize(triggerCount) == kResultOk;
  for (uint32_t t = 0; cached && t < triggerCount; ++t) {
    boxes[t].m_builtFor = nullptr;
  }
  for (uint32_t q = 0; q < quarryCount; ++q) {
    const PQuarryVolumes volumes(*quarries[q]);
    for (uint32_t t = 0; t < triggerCount; ++t) {
      PTrigger& trigger = *triggers[t];
      if (trigger.m_localToWorldMatrix == nullptr) {
        continue;
      }
      if (!cached) {
        trigger.update(*quarries[q], volumes, scheduler);
        continue;
      }
      if (!trigger.m_enabled) {
        continue;
      }
      TriggerBoxes& entry = boxes[t];
      if (entry.m_builtFor != trigger.m_localToWorldMatrix) {
        trigger.buildBoxes(entry.m_previous, entry.m_current);
        entry.m_builtFor = trigger.m_localToWorldMatrix;
      }
      const bool wasInside = POrientedBox::overlaps(volumes.m_previous, entry.m_previous);
      const bool isInside = POrientedBox::overlaps(volumes.m_current, entry.m_current);
      if (wasInside != isInside && trigger.raise(*quarries[q], isInside, scheduler)) {
        for (uint32_t k = 0; k < triggerCount; ++k) {
          boxes[k].m_builtFor = nullptr;
        }
      }
    }
  }
  for (uint32_t t = 0; t < triggerCount; ++t) {
    if (triggers[t]->m_localToWorldMatrix != nullptr) {
      triggers[t]->m_previousLocalToWorldMatrix = *triggers[t]->m_localToWorldMatrix;
    }
  }
  for (uint32_t q = 0; q < quarryCount; ++q) {
    const PEntity* entity = quarries[q]->m_entity;
    if (entity != nullptr && entity->m_worldMatrix != nullptr) {
      quarries[q]->m_previousLocalToWorldMatrix = *entity->m_worldMatrix;
    }
  }
}

namespace {

// The objects of exactly cls in the clusters, in cluster and instance order.
template <class T>
PArray<T*> collectInstances(PCluster* const* clusters, uint32_t clusterCount, PClassDescriptor& cls) {
  uint32_t count = 0;
  for (uint32_t c = 0; c < clusterCount; ++c) {
    for (PClusterObjectIterator it(*clusters[c], cls); it.valid(); it.next()) {
      count += it.m_list->m_class == &cls ? 1 : 0;
    }
  }
  PArray<T*> objects;
  if (objects.resize(count) != kResultOk) {
    return objects;
  }
  uint32_t i = 0;
  for (uint32_t c = 0; c < clusterCount; ++c) {
    for (PClusterObjectIterator it(*clusters[c], cls); it.valid(); it.next()) {
      if (it.m_list->m_class == &cls) {
        objects[i++] = reinterpret_cast<T*>(static_cast<uint8_t*>(it.object()) - compiledOffsetToBase<T>());
      }
    }
  }
  return objects;
}

} // namespace

void updateTriggers(PCluster* const* clusters, uint32_t clusterCount, PScripting::PScheduler* scheduler) {
  PArray<PQuarryComponent*> quarries =
      collectInstances<PQuarryComponent>(clusters, clusterCount, PQuarryComponent::staticClassDescriptor());
  PArray<PTrigger*> triggers = collectInstances<PTrigger>(clusters, clusterCount, PTrigger::staticClassDescriptor());
  updateTriggers(quarries.data(), quarries.count(), triggers.data(), triggers.count(), scheduler);
}

// ---- Trigger events ----

PTriggerEventData::PTriggerEventData() { m_eventClass = &staticClassDescriptor(); }

PEvent::PEventData* PTriggerEventData::constructInPlace(void* memory) const {
  if (memory == nullptr) {
    return nullptr;
  }
  // All fields zero; the type is the base record's until a copy sets it.
  auto* record = ::new (memory) PTriggerEventData();
  record->m_eventClass = &PEvent::PEventData::staticClassDescriptor();
  return record;
}

PResult PTriggerEventData::copyTo(PEvent::PEventData& destination) const {
  const PResult result = PEventData::copyTo(destination);
  if (result != kResultOk) {
    return result;
  }
  // Copies go into records this class constructed (constructInPlace).
  auto& target = static_cast<PTriggerEventData&>(destination);
  target.m_trigger = m_trigger;
  target.m_quarry = m_quarry;
  target.m_entering = m_entering;
  return kResultOk;
}

// ---- Reflection ----

namespace {

bool triggerIsType(PTrigger& trigger, const char* name) { return trigger.isTriggerType(name); }
bool triggerGetEnabled(PTrigger& trigger) { return trigger.getEnabled(); }
void triggerSetEnabled(PTrigger& trigger, bool enabled) { trigger.setEnabled(enabled); }
PWorldMatrix* triggerMatrix(PTrigger& trigger) { return trigger.getLocalToWorldMatrix(); }
void triggerAddEventTypes(PTrigger& trigger, PEvent::PEventHandlerList* list, PCluster* cluster) {
  trigger.addEventTypes(list, cluster);
}

PTrigger* eventTrigger(PTriggerEventData& event) { return event.getTrigger(); }
PQuarryComponent* eventQuarry(PTriggerEventData& event) { return event.getQuarry(); }
bool eventEntering(PTriggerEventData& event) { return event.isEntering(); }
bool eventExiting(PTriggerEventData& event) { return event.isExiting(); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

// The words of the receiver array: count word, then the inline pointer or the
// pointer to the storage.
using PReceiverArray = PSharray<PTriggerReceiverComponent*>;
struct RawReceivers {
  uint32_t m_countWord;
  uint32_t m_padding;
  PTriggerReceiverComponent* m_slot;
};
static_assert(sizeof(RawReceivers) == sizeof(PReceiverArray));

RawReceivers& raw(PReceiverArray& array) { return reinterpret_cast<RawReceivers&>(array); }

uint32_t receiverCount(const PReceiverArray* array) { return array->count(); }

void* receiverElements(PReceiverArray* array) { return array->count() != 0 ? array->element(0) : nullptr; }

// The loader attaches storage: one element is copied into the inline word;
// any other count adopts the loaded storage as borrowed (count | bit 31).
PResult setReceiverElements(PReceiverArray* array, void* elements, int32_t count) {
  if (count < 0) {
    return kResultOutOfRange;
  }
  RawReceivers& r = raw(*array);
  if (count == 1) {
    PTriggerReceiverComponent* single =
        elements != nullptr ? *static_cast<PTriggerReceiverComponent* const*>(elements) : nullptr;
    array->releaseStorage();
    r.m_slot = single;
    r.m_countWord = 1;
    return kResultOk;
  }
  array->releaseStorage();
  r.m_countWord = static_cast<uint32_t>(count) | kBorrowedStorageBit;
  r.m_slot = reinterpret_cast<PTriggerReceiverComponent*>(elements);
  return kResultOk;
}

void registerReceiverArray(PClassDescriptor& d) {
  static PClassDataMemberArrayDynamic<PReceiverArray> elements(
      d, PTriggerReceiverComponent::staticClassDescriptor(), "m_u", 8, kMemberInlineSingle | kMemberPointer,
      sizeof(PTriggerReceiverComponent*), receiverCount, receiverElements, setReceiverElements);
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
  static PAnnotationWithValue<uint32_t> countMask(writeMaskAnnotationType(), kCountMask);
  count.addAnnotation(countMask);
}

class PReceiverArrayDescriptor final : public PClassDescriptorConcrete<PReceiverArray> {
public:
  PReceiverArrayDescriptor()
      : PClassDescriptorConcrete("PSharray<PTriggerReceiverComponent *>", registerReceiverArray) {}
  // An empty array (count 0).
  bool constructInPlace(void* blockStart) override {
    std::memset(blockStart, 0, sizeof(PReceiverArray));
    return true;
  }
};

void registerTrigger(PClassDescriptor& d) {
  static PClassDataMember type(d, PTriggerType::staticDescriptor(), "m_type", compiledMemberOffset(&PTrigger::m_type),
                               kMemberPointer);
  static PClassDataMember receivers(d, receiverArrayDescriptor(), "m_triggerReceivers",
                                   compiledMemberOffset(&PTrigger::m_triggerReceivers), 0);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&PTrigger::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember previous(d, PWorldMatrix::staticClassDescriptor(), "m_previousLocalToWorldMatrix",
                                   compiledMemberOffset(&PTrigger::m_previousLocalToWorldMatrix), 0);
  static PClassDataMember enabled(d, PTypeDefault<bool>::getType(), "m_enabled",
                                  compiledMemberOffset(&PTrigger::m_enabled), 0);
  static PMethodCallerConcrete<decltype(&triggerIsType)> isType(&triggerIsType);
  static PMethodCallerConcrete<decltype(&triggerGetEnabled)> getEnabled(&triggerGetEnabled);
  static PMethodCallerConcrete<decltype(&triggerSetEnabled)> setEnabled(&triggerSetEnabled);
  static PMethodCallerConcrete<decltype(&triggerMatrix)> getMatrix(&triggerMatrix);
  static PMethodCallerConcrete<decltype(&triggerAddEventTypes)> addEventTypes(&triggerAddEventTypes);
  static PClassCallable records[5];
  addMethodOnce(d, records[0], "isTriggerType", &isType);
  addMethodOnce(d, records[1], "getEnabled", &getEnabled);
  addMethodOnce(d, records[2], "setEnabled", &setEnabled);
  addMethodOnce(d, records[3], "getLocalToWorldMatrix", &getMatrix);
  addMethodOnce(d, records[4], "addEventTypes", &addEventTypes);
}

void registerTriggerEvent(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&eventTrigger)> getTrigger(&eventTrigger);
  static PMethodCallerConcrete<decltype(&eventQuarry)> getQuarry(&eventQuarry);
  static PMethodCallerConcrete<decltype(&eventEntering)> isEntering(&eventEntering);
  static PMethodCallerConcrete<decltype(&eventExiting)> isExiting(&eventExiting);
  static PClassCallable records[4];
  addMethodOnce(d, records[0], "getTrigger", &getTrigger);
  addMethodOnce(d, records[1], "getQuarry", &getQuarry);
  addMethodOnce(d, records[2], "isEntering", &isEntering);
  addMethodOnce(d, records[3], "isExiting", &isExiting);
}

} // namespace

PClassDescriptor& receiverArrayDescriptor() {
  static PReceiverArrayDescriptor descriptor;
  return descriptor;
}

PClassDescriptor& PTrigger::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTrigger> descriptor("PTrigger", registerTrigger);
  return descriptor;
}

PClassDescriptor& PTriggerEventData::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTriggerEventData, PEvent::PEventData> descriptor("PTriggerEventData",
                                                                                   registerTriggerEvent);
  return descriptor;
}

} // namespace Radad::PGameplay
