// Doubly linked list of untyped items, identified by its head node.
// Depends on the error state (main) and tracked memory (mem).
#include "framework/base/list.h"

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"

// Builds and edits lists by relinking neighbours, with the head passed in and handed back by the
// add and delete calls, so callers must store the result. Both add calls get their node here, and
// its links start out null because tracked memory comes zero-filled. The error state is cleared on
// entry, so a code left afterwards belongs to that call.
static SYS_List_t* NewNode(void* item, const char* purpose) {
  if (!item) return errFailNull(SYS_ERR_INVALID);
  auto* node = static_cast<SYS_List_t*>(SYS_MemGet(sizeof(SYS_List_t), purpose));
  if (!node) return errFailNull(SYS_ERR_NO_MEMORY);
  node->item = item;
  return node;
}

SYS_List_t* SYS_ListAddFirst(SYS_List_t* list, void* item) {
  errClear();
  SYS_List_t* node = NewNode(item, "SYS_ListAddFirst");
  if (!node) return list;
  node->next = list;
  if (list) list->prev = node;
  return node;
}

SYS_List_t* SYS_ListAddLast(SYS_List_t* list, void* item) {
  errClear();
  SYS_List_t* node = NewNode(item, "SYS_ListAddLast");
  if (!node) return list;
  if (!list) return node;
  // Walks the whole chain, so each append costs time proportional to the list's length.
  SYS_List_t* last = list;
  while (last->next) last = last->next;
  last->next = node;
  node->prev = last;
  return list;
}

SYS_List_t* SYS_ListDelItem(SYS_List_t* list, void* item) {
  errClear();
  if (!list || !item) {
    errSetLastError(SYS_ERR_INVALID);
    return list;
  }
  SYS_List_t* node = list;
  while (node && node->item != item) node = node->next;
  // An item that is not found leaves the error at 0.
  if (!node) return list;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  // Chosen before the release, which sets node to null; deleting the only node gives null, the
  // empty list.
  SYS_List_t* head = node == list ? node->next : list;
  SYS_MemFree(&node);
  return head;
}

int32_t SYS_ListRemove(SYS_List_t* list) {
  errClear();
  if (!list) return errFail(SYS_ERR_INVALID);
  if (list->prev) list->prev->next = nullptr;  // a tail cut off a longer list
  while (list) {
    // Read first, because the release frees the node and nulls list.
    SYS_List_t* next = list->next;
    SYS_MemFree(&list);
    list = next;
  }
  return 0;
}
