// Intrusive double list. The next and previous links are embedded in the
// element; a list head is an element of its own (a sentinel), and the list is
// empty when the head's next is the head. An unlinked element points at itself.
#pragma once

namespace Radad {

// The untyped links, shared by every element type.
class PSimpleDoubleListLink {
public:
  PSimpleDoubleListLink() noexcept : m_next(this), m_previous(this) {}
  // A copy is in no list.
  PSimpleDoubleListLink(const PSimpleDoubleListLink&) noexcept : m_next(this), m_previous(this) {}
  // Assigning an element keeps the element's own place in its list.
  PSimpleDoubleListLink& operator=(const PSimpleDoubleListLink&) noexcept { return *this; }

  bool isLinked() const { return m_next != this; }
  // For a head: whether the list holds no element.
  bool isEmpty() const { return m_next == this; }
  // Links this unlinked element in front of position (at the end when position is the head).
  void linkBefore(PSimpleDoubleListLink* position) {
    m_next = position;
    m_previous = position->m_previous;
    m_previous->m_next = this;
    position->m_previous = this;
  }
  // Links this unlinked element after position (at the front when position is the head).
  void linkAfter(PSimpleDoubleListLink* position) { linkBefore(position->m_next); }
  // Takes the element out of its list and self-links it; harmless when unlinked.
  void unlink() {
    m_previous->m_next = m_next;
    m_next->m_previous = m_previous;
    m_next = this;
    m_previous = this;
  }

  PSimpleDoubleListLink* m_next;
  PSimpleDoubleListLink* m_previous;
};

// The list element embedded in elements of type T (which derives from it).
template <class T>
class PSimpleDoubleListElement : public PSimpleDoubleListLink {
public:
  // The element a link of this list belongs to (not for the head).
  static T* elementOf(PSimpleDoubleListLink* link) { return static_cast<T*>(static_cast<PSimpleDoubleListElement*>(link)); }
};

namespace PSimpleDoubleList {
// Unlinks the first element until the list is empty; every element ends
// self-linked (none is destroyed).
void unlinkAll(PSimpleDoubleListLink& head);
} // namespace PSimpleDoubleList

} // namespace Radad
