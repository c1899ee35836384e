#include "engine/reflection/namespace.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"

namespace Radad {

namespace {

// Guards every namespace's lists and the class lookup. Never destroyed, so
// descriptors destroyed at exit can still leave their lists.
std::shared_mutex& registryLock() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}

// The classes of every namespace by name, kept beside the class lists. A
// namespace's own list never holds two classes of one name (a duplicate stays
// unlinked), so the one entry of (namespace, name) is the list's first match.
// Every linked class with a name has an entry, made when it is linked and
// dropped when it is unlinked. A class may be unlinked after its name is gone
// (the name's owner died first), so an entry is dropped through the class
// pointer and its stored hash, never by reading the name again.
class ClassNameIndex {
public:
  PClassDescriptor* find(const PNamespace* ns, const char* name) const {
    if (m_buckets.empty()) {
      return nullptr;
    }
    const size_t hash = hashOf(ns, name);
    for (const Entry* e = m_buckets[hash & (m_buckets.size() - 1)]; e != nullptr; e = e->next) {
      // The class's name as it is now: a class being destroyed may have lost it already.
      const char* current = e->cls->m_name;
      if (e->hash == hash && e->ns == ns && current != nullptr && std::strcmp(current, name) == 0) {
        return e->cls;
      }
    }
    return nullptr;
  }

  void add(const PNamespace* ns, PClassDescriptor* cls) {
    if (cls->m_name == nullptr) {
      return;
    }
    const auto [at, added] = m_byClass.try_emplace(cls);
    if (!added) {
      unlinkEntry(at->second);
    }
    Entry& e = at->second;
    e.ns = ns;
    e.cls = cls;
    e.hash = hashOf(ns, cls->m_name);
    if (m_byClass.size() > m_buckets.size()) {
      grow();
    }
    Entry*& bucket = m_buckets[e.hash & (m_buckets.size() - 1)];
    e.next = bucket;
    bucket = &e;
  }

  void remove(const PClassDescriptor* cls) {
    const auto at = m_byClass.find(cls);
    if (at == m_byClass.end()) {
      return;
    }
    unlinkEntry(at->second);
    m_byClass.erase(at);
  }

private:
  struct Entry {
    Entry* next = nullptr;
    const PNamespace* ns = nullptr;
    PClassDescriptor* cls = nullptr;
    size_t hash = 0;
  };

  static size_t hashOf(const PNamespace* ns, const char* name) {
    return std::hash<std::string_view>{}(name) ^ (reinterpret_cast<uintptr_t>(ns) >> 4) * 0x9E3779B97F4A7C15ull;
  }

  void unlinkEntry(Entry& e) {
    for (Entry** link = &m_buckets[e.hash & (m_buckets.size() - 1)]; *link != nullptr; link = &(*link)->next) {
      if (*link == &e) {
        *link = e.next;
        return;
      }
    }
  }

  void grow() {
    std::vector<Entry*> buckets(m_buckets.empty() ? 64 : m_buckets.size() * 2, nullptr);
    for (Entry* head : m_buckets) {
      while (head != nullptr) {
        Entry* next = head->next;
        Entry*& bucket = buckets[head->hash & (buckets.size() - 1)];
        head->next = bucket;
        bucket = head;
        head = next;
      }
    }
    m_buckets.swap(buckets);
  }

  std::vector<Entry*> m_buckets;  // a power of two of chains
  std::unordered_map<const PClassDescriptor*, Entry> m_byClass;  // owns the entries
};

// Never destroyed, like the lock: descriptors destroyed at exit still leave it.
ClassNameIndex& classIndex() {
  static auto* index = new ClassNameIndex;
  return *index;
}

PRedBlackTree& lookupTree() {
  static auto* tree = new PRedBlackTree;
  return *tree;
}

enum class Direction { First, Second, Found };

// The lookup order: a larger node hash sends the search to the first link, a
// smaller one to the second; on equal hashes a name greater than the node's
// goes to the first link, a smaller one to the second.
Direction direction(uint32_t hash, const char* name, const PRedBlackTreeNode* node) {
  const auto* entry = static_cast<const PClassLookupNode*>(node);
  if (entry->m_hash != hash) {
    return entry->m_hash > hash ? Direction::First : Direction::Second;
  }
  const int32_t order = std::strcmp(name, entry->m_key);
  if (order == 0) {
    return Direction::Found;
  }
  return order > 0 ? Direction::First : Direction::Second;
}

PType* findUnlocked(const char* name) {
  PRedBlackTree& tree = lookupTree();
  const uint32_t hash = classNameHash(name);
  PRedBlackTreeNode* node = tree.root();
  while (!tree.isSentinel(node)) {
    const uint32_t nodeHash = static_cast<const PClassLookupNode*>(node)->m_hash;
    if (nodeHash == hash) {
      const int32_t order = std::strcmp(name, static_cast<const PClassLookupNode*>(node)->m_key);
      if (order == 0) {
        return static_cast<PType*>(static_cast<PClassLookupNode*>(node));
      }
      node = order > 0 ? node->m_left : node->m_right;
      continue;
    }
    // The same order as direction(), chosen without a branch: the hash
    // comparisons of a descent do not predict.
    PRedBlackTreeNode* const children[2] = {node->m_left, node->m_right};
    node = children[nodeHash < hash];
  }
  return nullptr;
}

bool addToLookupUnlocked(PType* type) {
  if (type->m_name == nullptr || findUnlocked(type->m_name) != nullptr) {
    return false;
  }
  PRedBlackTree& tree = lookupTree();
  type->m_hash = classNameHash(type->m_name);
  type->m_key = type->m_name;
  PRedBlackTreeNode* parent = nullptr;
  bool first = true;
  PRedBlackTreeNode* node = tree.root();
  while (!tree.isSentinel(node)) {
    parent = node;
    first = direction(type->m_hash, type->m_key, node) == Direction::First;
    node = first ? node->m_left : node->m_right;
  }
  tree.linkLeaf(parent, first, type);
  tree.rebalanceAfterInsert(type);
  return true;
}

// Out of line: inlined, g++ mistakes the list head for an element and warns.
__attribute__((noinline)) PClassDescriptor* classOfLink(PSimpleDoubleListLink* link) {
  return PSimpleDoubleListElement<PClassDescriptor>::elementOf(link);
}

PClassDescriptor* findInNamespaceUnlocked(PNamespace& ns, const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  if (PClassDescriptor* found = classIndex().find(&ns, name)) {
    return found;
  }
  for (PSimpleDoubleListLink* link = ns.m_children.m_next; link != &ns.m_children; link = link->m_next) {
    if (PClassDescriptor* cls = findInNamespaceUnlocked(*PSimpleDoubleListElement<PNamespace>::elementOf(link), name)) {
      return cls;
    }
  }
  return nullptr;
}

} // namespace

PNamespace& GetGlobalNamespace() {
  static PNamespace global;
  return global;
}

PClassDescriptor* PNamespace::getClassDescriptor(const char* name) {
  std::shared_lock guard(registryLock());
  return findInNamespaceUnlocked(*this, name);
}

PResult PNamespace::deleteDynamicClasses() {
  for (;;) {
    PClassDescriptor* doomed = nullptr;
    {
      std::shared_lock guard(registryLock());
      for (PSimpleDoubleListLink* link = m_classes.m_next; link != &m_classes; link = link->m_next) {
        if (classOfLink(link)->hasFlags(kClassDynamic)) {
          doomed = classOfLink(link);
          break;
        }
      }
    }
    if (doomed == nullptr) {
      return kResultOk;
    }
    delete doomed;  // leaves the list in its destructor
  }
}

void PNamespace::initializeClasses() {
  {
    std::unique_lock guard(registryLock());
    m_state = 1;
    for (PSimpleDoubleListLink* link = m_classes.m_next; link != &m_classes; link = link->m_next) {
      classOfLink(link)->computeOffsets();
    }
    m_state = 2;
  }
  // Making a class ready may register further classes into the list, so the
  // list is read again until a pass finds nothing new.
  std::unordered_set<const PClassDescriptor*> done;
  for (;;) {
    std::vector<PClassDescriptor*> pending;
    {
      std::shared_lock guard(registryLock());
      for (PSimpleDoubleListLink* link = m_classes.m_next; link != &m_classes; link = link->m_next) {
        PClassDescriptor* cls = classOfLink(link);
        if (!cls->hasFlags(kClassReady) && done.count(cls) == 0) {
          pending.push_back(cls);
        }
      }
    }
    if (pending.empty()) {
      return;
    }
    done.reserve(done.size() + pending.size());
    for (PClassDescriptor* cls : pending) {
      cls->makeReady();
      done.insert(cls);
    }
  }
}

void forEachClassOf(PNamespace& ns, void (*visit)(PClassDescriptor* cls, void* context), void* context) {
  std::shared_lock guard(registryLock());
  for (PSimpleDoubleListLink* link = ns.m_classes.m_next; link != &ns.m_classes; link = link->m_next) {
    visit(classOfLink(link), context);
  }
}

void addToNamespace(PClassDescriptor* descriptor) {
  PNamespace* ns = descriptor->m_namespace;
  const char* name = descriptor->m_name;
  bool duplicate = false;
  bool late = false;
  {
    std::unique_lock guard(registryLock());
    PClassDescriptor* existing = findInNamespaceUnlocked(*ns, name);
    auto* element = static_cast<PSimpleDoubleListElement<PClassDescriptor>*>(descriptor);
    if (existing != nullptr) {
      duplicate = existing != descriptor;
    } else if (element->isLinked()) {
      // Already listed (a class without a name is found by no lookup): linking
      // it a second time would tie its list into a loop.
    } else {
      const bool wasEmpty = ns->m_classes.isEmpty();
      late = ns->m_state == 2;
      if (ns->m_state >= 1) {
        descriptor->computeOffsets();
      }
      PClassDescriptor* parent = descriptor->m_parent;
      if (parent != nullptr && parent->m_namespace == ns &&
          static_cast<PSimpleDoubleListElement<PClassDescriptor>*>(parent)->isLinked()) {
        element->linkAfter(parent);
      } else {
        element->linkAfter(&ns->m_classes);
      }
      classIndex().add(ns, descriptor);
      PNamespace& global = GetGlobalNamespace();
      if (wasEmpty && ns != &global) {
        static_cast<PSimpleDoubleListElement<PNamespace>*>(ns)->unlink();
        static_cast<PSimpleDoubleListElement<PNamespace>*>(ns)->linkAfter(&global.m_children);
      }
    }
    descriptor->setFlags(kClassRegistered);
    if (descriptor->hasFlags(kClassDynamic)) {
      PRedBlackTreeNode* node = descriptor;
      if (node->isLinked()) {
        lookupTree().remove(node);
      }
      node->selfLink();
      descriptor->m_hash = 0;
      descriptor->m_key = nullptr;
      addToLookupUnlocked(descriptor);
    }
  }
  if (duplicate) {
    ttyPrintf(1, "A class descriptor with the name \"%s\" already exists in this namespace\n", name);
  }
  if (late) {
    ttyPrintf(1, "Adding class '%s' to namespace after initialization\n", name != nullptr ? name : "");
  }
}

void removeFromNamespace(PClassDescriptor* descriptor) {
  std::unique_lock guard(registryLock());
  auto* element = static_cast<PSimpleDoubleListElement<PClassDescriptor>*>(descriptor);
  if (!element->isLinked()) {
    return;
  }
  element->unlink();
  PNamespace* ns = descriptor->m_namespace;
  classIndex().remove(descriptor);
  if (ns != nullptr && ns != &GetGlobalNamespace() && ns->m_classes.isEmpty()) {
    static_cast<PSimpleDoubleListElement<PNamespace>*>(ns)->unlink();
  }
}

bool addToClassLookup(PType* type) {
  if (type == nullptr || type->m_name == nullptr) {
    return false;
  }
  std::unique_lock guard(registryLock());
  return addToLookupUnlocked(type);
}

PType* findClassByName(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  std::shared_lock guard(registryLock());
  if (lookupTree().isEmpty()) {
    return nullptr;
  }
  return findUnlocked(name);
}

void removeFromClassLookup(PType* type) {
  std::unique_lock guard(registryLock());
  PRedBlackTreeNode* node = type;
  if (node->isLinked()) {
    lookupTree().remove(node);
  }
}

bool removeDynamicClassLookupEntry(const char* name) {
  if (name == nullptr) {
    return false;
  }
  std::unique_lock guard(registryLock());
  PType* found = findUnlocked(name);
  PClassDescriptor* cls = found != nullptr ? found->asClassDescriptor() : nullptr;
  if (cls == nullptr || !cls->hasFlags(kClassDynamic)) {
    return false;
  }
  lookupTree().remove(found);
  return true;
}

} // namespace Radad
