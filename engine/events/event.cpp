#include "engine/events/event.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/events/event_actions.h"
#include "platform/os/os.h"

namespace Radad::PEvent {

namespace {

// One queued delivery: the handler (null once neutralised), the copy's class
// and the copy in the data area.
struct QueueEntry {
  PEventHandler* m_handler;
  PClassDescriptor* m_class;
  PEventData* m_copy;
};
static_assert(sizeof(QueueEntry) == 24);

struct EventQueue {
  QueueEntry* m_entries = nullptr;
  uint8_t* m_data = nullptr;
  uint32_t m_entryCapacity = 0;
  uint32_t m_dataCapacity = 0;
  // The two counters sit on cache lines of their own: raisers on several
  // threads take them by compare-and-swap.
  alignas(64) std::atomic<uint32_t> m_entryCount{0};
  alignas(64) std::atomic<uint32_t> m_dataUsed{0};
  // The thread delivering, 0 when none (debug check that no other thread queues).
  alignas(64) std::atomic<uint32_t> m_deliveringThread{0};
};

EventQueue& queue() {
  static EventQueue q;
  return q;
}

std::atomic<PScripting::PScheduler*> g_scheduler{nullptr};

bool namesEqual(const char* handlerName, const char* name) {
  return handlerName != nullptr && name != nullptr && std::strcmp(handlerName, name) == 0;
}

// Duplicates text into engine memory (length + 1 bytes): false when it cannot.
bool storeName(PString& slot, const char* text) {
  releaseTaggedPointer(&slot.m_buffer);
  slot.m_buffer = 0;
  if (text == nullptr) {
    return true;
  }
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(engineAllocate(length + 1, 2, -1));
  if (copy == nullptr) {
    return false;
  }
  std::memcpy(copy, text, length + 1);
  slot.m_buffer = reinterpret_cast<uintptr_t>(copy);
  return true;
}

// Queued entries naming the handler are skipped at delivery (their copies
// are still destroyed): a handler deleted while queued is never called.
void neutraliseQueuedEntries(const PEventHandler* handler) {
  EventQueue& q = queue();
  const uint32_t count = q.m_entryCount.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < count && i < q.m_entryCapacity; ++i) {
    if (q.m_entries[i].m_handler == handler) {
      q.m_entries[i].m_handler = nullptr;
    }
  }
}

void deleteFromCluster(PCluster& cluster, PBase* object) {
  if (object != nullptr) {
    cluster.deleteObject(object);
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerEventData(PClassDescriptor& d) {
  static PClassDataMemberArrayFixedSize name(d, PTypeDefault<PChar>::getType(), "m_eventName",
                                             offsetof(PEventData, m_eventName), 0, 1, kEventNameBytes);
  static PMethodCallerConcrete<decltype(&PEventData::getEventName)> getEventName(&PEventData::getEventName);
  static PMethodCallerConcrete<decltype(&PEventData::getEntity)> getEntity(&PEventData::getEntity);
  static PClassCallable records[2];
  d.addMethod(records[0], "getEventName", &getEventName);
  d.addMethod(records[1], "getEntity", &getEntity);
}

void registerEventAction(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PEventAction::triggerEvent)> trigger(&PEventAction::triggerEvent);
  static PClassCallable record;
  d.addMethod(record, "triggerEvent", &trigger);
}

void registerActionArray(PClassDescriptor& d) {
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
  static PClassDataMember elements(d, PEventAction::staticClassDescriptor(), "m_els",
                                   static_cast<int32_t>(sizeof(uint64_t)), kMemberPointer);
}

void registerHandlerArray(PClassDescriptor& d) {
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
  static PClassDataMember elements(d, PEventHandler::staticClassDescriptor(), "m_els",
                                   static_cast<int32_t>(sizeof(uint64_t)), kMemberPointer);
}

PClassDescriptor& actionArrayDescriptor() {
  static PPointerArrayDescriptor<PEventAction> d("PArray<PEventAction *>", registerActionArray);
  return d;
}

PClassDescriptor& handlerArrayDescriptor() {
  static PPointerArrayDescriptor<PEventHandler> d("PArray<PEventHandler *>", registerHandlerArray);
  return d;
}

void registerEventHandler(PClassDescriptor& d) {
  static PClassDataMember name(d, stringClassDescriptor(), "m_eventName", offsetof(PEventHandler, m_eventName), 0);
  static PClassDataMemberRadadArray actions(d, actionArrayDescriptor(), PEventAction::staticClassDescriptor(),
                                            "m_actions", offsetof(PEventHandler, m_actions), kMemberPointer,
                                            sizeof(PEventAction*));
  static PMethodCallerConcrete<decltype(&PEventHandler::getAction)> getAction(&PEventHandler::getAction);
  static PMethodCallerConcrete<decltype(&PEventHandler::getActionClassDescriptor)> getActionClass(
      &PEventHandler::getActionClassDescriptor);
  static PClassCallable records[2];
  d.addMethod(records[0], "getAction", &getAction);
  d.addMethod(records[1], "getActionClassDescriptor", &getActionClass);
}

void registerHandlerList(PClassDescriptor& d) {
  static PClassDataMemberRadadArray handlers(d, handlerArrayDescriptor(), PEventHandler::staticClassDescriptor(),
                                             "m_handlers", offsetof(PEventHandlerList, m_handlers), kMemberPointer,
                                             sizeof(PEventHandler*));
}

void registerConnector(PClassDescriptor& d) {
  static PClassDataMemberRadadArray handlers(d, handlerArrayDescriptor(), PEventHandler::staticClassDescriptor(),
                                             "m_handlers", offsetof(PEventConnectorComponent, m_handlers),
                                             kMemberPointer, sizeof(PEventHandler*));
}
#pragma GCC diagnostic pop

} // namespace

// ---- Event data ----

PEventData::PEventData() : m_eventClass(&staticClassDescriptor()) { std::memset(m_eventName, 0, sizeof m_eventName); }

PEventData::~PEventData() = default;

PEventData* PEventData::constructInPlace(void* memory) const {
  return memory != nullptr ? ::new (memory) PEventData() : nullptr;
}

PResult PEventData::copyTo(PEventData& destination) const {
  std::memcpy(destination.m_eventName, m_eventName, sizeof m_eventName);
  destination.m_eventEntity = m_eventEntity;
  destination.m_eventClass = m_eventClass;
  return kResultOk;
}

void PEventData::setEventName(const char* name) {
  std::memset(m_eventName, 0, sizeof m_eventName);
  if (name != nullptr) {
    std::strncpy(m_eventName, name, kEventNameBytes - 1);
  }
}

PClassDescriptor& PEventData::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEventData> d("PEventData", registerEventData);
  return d;
}

// ---- Actions ----

PEventAction::~PEventAction() = default;

PClassDescriptor& PEventAction::staticClassDescriptor() {
  static PClassDescriptorAbstract<PEventAction> d("PEventAction", registerEventAction);
  return d;
}

// ---- Handlers ----

PEventHandler::~PEventHandler() {
  m_actions.releaseStorage();
  releaseTaggedPointer(&m_eventName.m_buffer);
}

PEventHandler& PEventHandler::operator=(const PEventHandler& other) {
  if (this != &other) {
    storeName(m_eventName, other.m_eventName.c_str());
    m_actions = other.m_actions;
    m_requestCount = other.m_requestCount;
  }
  return *this;
}

void PEventHandler::triggerEvent(const PEventData& event) {
  for (uint32_t i = 0; i < m_actions.count(); ++i) {
    if (PEventAction* action = m_actions[i]) {
      action->triggerEvent(event);
    }
  }
}

PBase* PEventHandler::getAction(uint32_t index) const { return m_actions[index]; }

const PClassDescriptor* PEventHandler::getActionClassDescriptor(uint32_t index) const {
  PEventAction* action = m_actions[index];
  return action != nullptr ? action->getActionClassDescriptor() : nullptr;
}

bool PEventHandler::matches(const char* name) const { return namesEqual(m_eventName.c_str(), name); }

bool PEventHandler::setEventName(const char* name) { return storeName(m_eventName, name); }

PClassDescriptor& PEventHandler::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEventHandler> d("PEventHandler", registerEventHandler);
  return d;
}

PEventHandlerList::~PEventHandlerList() { m_handlers.releaseStorage(); }

PEventHandler* PEventHandlerList::addEventType(const char* name, PCluster& cluster) {
  PEventHandler* handler = nullptr;
  for (PEventHandler* candidate : m_handlers) {
    if (candidate != nullptr && candidate->matches(name)) {
      handler = candidate;
      break;
    }
  }
  if (handler == nullptr) {
    handler = clusterCreate<PEventHandler>(cluster);
    if (handler == nullptr) {
      return nullptr;
    }
    handler->setEventName(name);
    m_handlers.appendPointer(handler);
  }
  ++handler->m_requestCount;
  return handler;
}

PClassDescriptor& PEventHandlerList::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEventHandlerList> d("PEventHandlerList", registerHandlerList);
  return d;
}

// ---- Connector ----

PEventConnectorComponent::PEventConnectorComponent() { m_componentType = &staticClassDescriptor(); }

PEventConnectorComponent::~PEventConnectorComponent() {
  if (m_cluster != nullptr) {
    for (PEventHandler* handler : m_handlers) {
      if (handler == nullptr) {
        continue;
      }
      neutraliseQueuedEntries(handler);
      for (PEventAction* action : handler->m_actions) {
        deleteFromCluster(*m_cluster, action);
      }
      handler->m_actions.releaseStorage();
      deleteFromCluster(*m_cluster, handler);
    }
  }
  m_handlers.releaseStorage();
  // ~PComponent leaves the entity.
}

PEventConnectorComponent& PEventConnectorComponent::operator=(const PEventConnectorComponent& other) {
  if (this != &other) {
    PComponent::operator=(other);
    m_handlers = other.m_handlers;
    m_cluster = nullptr;
  }
  return *this;
}

PEventHandler* PEventConnectorComponent::getOrCreateEventHandler(const char* name, PCluster& cluster) {
  for (PEventHandler* handler : m_handlers) {
    if (handler != nullptr && handler->matches(name)) {
      return handler;
    }
  }
  PEventHandler* handler = clusterCreate<PEventHandler>(cluster);
  if (handler == nullptr) {
    return nullptr;
  }
  handler->setEventName(name);
  const uint32_t count = m_handlers.count();
  auto* storage = static_cast<PEventHandler**>(engineAllocate(sizeof(PEventHandler*) * (count + 1), 8, -1));
  if (storage != nullptr) {
    if (count != 0) {
      std::memcpy(storage, m_handlers.data(), sizeof(PEventHandler*) * count);
    }
    storage[count] = handler;
    m_handlers.adoptStorage(storage, count + 1);
  }
  return handler;
}

void PEventConnectorComponent::removeEventHandler(const char* name, PCluster* cluster) {
  const uint32_t count = m_handlers.count();
  uint32_t index = 0;
  while (index < count && (m_handlers[index] == nullptr || !m_handlers[index]->matches(name))) {
    ++index;
  }
  if (index == count) {
    return;
  }
  PEventHandler* handler = m_handlers[index];
  if (cluster != nullptr) {
    neutraliseQueuedEntries(handler);
    cluster->deleteObject(static_cast<PBase*>(handler));
  }
  PEventHandler** elements = m_handlers.data();
  std::memmove(elements + index, elements + index + 1, sizeof(PEventHandler*) * (count - index - 1));
  if (m_handlers.isBorrowed()) {
    m_handlers.setExternalStorage(elements, static_cast<int32_t>(count - 1));
  } else if (count == 1) {
    m_handlers.releaseStorage();
  } else {
    m_handlers.adoptStorage(elements, count - 1);
  }
}

void PEventConnectorComponent::triggerEvent(const PEventData& event) {
  for (uint32_t i = 0; i < m_handlers.count(); ++i) {
    PEventHandler* handler = m_handlers[i];
    if (handler != nullptr && handler->matches(event.m_eventName)) {
      handler->triggerEvent(event);
    }
  }
}

PResult PEventConnectorComponent::queueEvent(const PEventData& event) {
  EventQueue& q = queue();
#ifndef NDEBUG
  {
    const uint32_t delivering = q.m_deliveringThread.load(std::memory_order_acquire);
    assert(delivering == 0 || delivering == Platform::Os::currentThreadId());
    (void)delivering;
  }
#endif
  const PClassDescriptor* cls = event.m_eventClass;
  if (cls == nullptr) {
    return kResultOutOfRange;
  }
  const uint32_t size = cls->m_size;
  const uint32_t alignment = cls->m_alignment != 0 ? cls->m_alignment : 1;
  for (uint32_t i = 0; i < m_handlers.count(); ++i) {
    PEventHandler* handler = m_handlers[i];
    if (handler == nullptr || !handler->matches(event.m_eventName)) {
      continue;
    }
    // Data space.
    uint32_t used = q.m_dataUsed.load(std::memory_order_acquire);
    uint32_t offset;
    for (;;) {
      offset = (used + alignment - 1) & ~(alignment - 1);
      if (static_cast<uint64_t>(offset) + size > q.m_dataCapacity) {
        ttyPrintf(3, "Event data queue is full: cannot queue event %s\n", event.m_eventName);
        return kResultOutOfMemory;
      }
      if (q.m_dataUsed.compare_exchange_weak(used, offset + size, std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        break;
      }
    }
    PEventData* copy = event.constructInPlace(q.m_data + offset);
    if (copy == nullptr) {
      ttyPrintf(3, "Error constructing PEventData: Cannot queue event %s\n", event.m_eventName);
      return kResultOutOfMemory;
    }
    const PResult copied = event.copyTo(*copy);
    if (copied != kResultOk) {
      ttyPrintf(3, "Error copying PEventData: Cannot queue event %s\n", event.m_eventName);
      copy->~PEventData();
      return copied;
    }
    uint32_t n = q.m_entryCount.load(std::memory_order_acquire);
    for (;;) {
      if (n >= q.m_entryCapacity) {
        ttyPrintf(3, "Event component queue is full: cannot queue event %s\n", event.m_eventName);
        copy->~PEventData();
        return kResultOutOfMemory;
      }
      if (q.m_entryCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        break;
      }
    }
    q.m_entries[n] = QueueEntry{handler, event.m_eventClass, copy};
  }
  return kResultOk;
}

void PEventConnectorComponent::processQueuedEvents() {
  EventQueue& q = queue();
#ifndef NDEBUG
  q.m_deliveringThread.store(Platform::Os::currentThreadId(), std::memory_order_release);
#endif
  const uint32_t n = q.m_entryCount.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < n; ++i) {
    QueueEntry& entry = q.m_entries[i];
    if (entry.m_handler != nullptr) {
      entry.m_handler->triggerEvent(*entry.m_copy);
    }
    entry.m_copy->~PEventData();
  }
  // Events that actions queued during this delivery are dropped; their copies
  // are still destroyed so nothing they own leaks.
  const uint32_t total = q.m_entryCount.load(std::memory_order_acquire);
  for (uint32_t i = n; i < total && i < q.m_entryCapacity; ++i) {
    q.m_entries[i].m_copy->~PEventData();
  }
  q.m_entryCount.store(0, std::memory_order_release);
  q.m_dataUsed.store(0, std::memory_order_release);
#ifndef NDEBUG
  q.m_deliveringThread.store(0, std::memory_order_release);
#endif
}

void PEventConnectorComponent::SetScheduler(PScripting::PScheduler* scheduler) {
  g_scheduler.store(scheduler, std::memory_order_release);
}

PScripting::PScheduler* PEventConnectorComponent::GetScheduler() { return g_scheduler.load(std::memory_order_acquire); }

PEventConnectorComponent* PEventConnectorComponent::findOnEntity(const PEntity* entity) {
  if (entity == nullptr) {
    return nullptr;
  }
  const PClassDescriptor* own = &staticClassDescriptor();
  for (PComponent* component = entity->m_firstComponent; component != nullptr; component = component->m_next) {
    if (component->m_componentType == own) {
      return static_cast<PEventConnectorComponent*>(component);
    }
  }
  return nullptr;
}

PClassDescriptor& PEventConnectorComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PEventConnectorComponent, PComponent> d("PEventConnectorComponent",
                                                                          registerConnector);
  return d;
}

uint32_t queuedEventCount() { return queue().m_entryCount.load(std::memory_order_acquire); }
uint32_t queuedEventBytes() { return queue().m_dataUsed.load(std::memory_order_acquire); }

// ---- Module ----

PResult PUtilityEvent::initialize() {
  PEventData::staticClassDescriptor().registerClass();
  PEventAction::staticClassDescriptor().registerClass();
  PMethodCallEventAction::staticClassDescriptor().registerClass();
  PScriptCallEventAction::staticClassDescriptor().registerClass();
  PEventHandler::staticClassDescriptor().registerClass();
  PEventHandlerList::staticClassDescriptor().registerClass();
  PEventConnectorComponent::staticClassDescriptor().registerClass();

  auto* entries = static_cast<QueueEntry*>(engineAllocate(sizeof(QueueEntry) * kQueueEntryCapacity, 8, -1));
  if (entries == nullptr) {
    return kResultOk;
  }
  auto* data = static_cast<uint8_t*>(engineAllocate(kQueueDataCapacity, 128, -1));
  if (data == nullptr) {
    engineFree(entries);
    return kResultOk;
  }
  EventQueue& q = queue();
  engineFree(q.m_entries);
  engineFree(q.m_data);
  q.m_entries = entries;
  q.m_data = data;
  q.m_entryCapacity = kQueueEntryCapacity;
  q.m_dataCapacity = kQueueDataCapacity;
  q.m_entryCount.store(0);
  q.m_dataUsed.store(0);
  return kResultOk;
}

PResult PUtilityEvent::terminate() {
  EventQueue& q = queue();
  engineFree(q.m_entries);
  engineFree(q.m_data);
  q.m_entries = nullptr;
  q.m_data = nullptr;
  q.m_entryCapacity = 0;
  q.m_dataCapacity = 0;
  q.m_entryCount.store(0);
  q.m_dataUsed.store(0);
  return kResultOk;
}

PUtility& utilityEvent() {
  static PUtilityEvent utility;
  return utility;
}

} // namespace Radad::PEvent
