// Doubly linked list of untyped items. A list is identified by its head node; an
// empty list is null. Lists never own their items.
#pragma once
#include <cstdint>

struct SYS_List_t {
  void* item;
  SYS_List_t* prev;
  SYS_List_t* next;
};

// New node in front; answers the new head. A null item (error 10) or no memory (error 5)
// leaves the list as it was and answers the old head, so `list = SYS_ListAddFirst(list, x)`
// never loses a list; test errGetLastError() to tell failure apart.
SYS_List_t* SYS_ListAddFirst(SYS_List_t* list, void* item);
// New node at the end; answers the head (the new node for an empty list). Failures as above.
SYS_List_t* SYS_ListAddLast(SYS_List_t* list, void* item);
// Removes the first node holding exactly that item pointer; answers the (possibly new) head.
// Null arguments give error 10 and answer the list unchanged.
SYS_List_t* SYS_ListDelItem(SYS_List_t* list, void* item);
// Releases every node from `list` on (not the items); 0, or -1 with error 10 for a null list.
int32_t SYS_ListRemove(SYS_List_t* list);
