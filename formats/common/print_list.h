#pragma once
// The list rule of every dump: in the short form a list shows its entries 0 to 10, then one line of dots in place
// of the rest.
#include <cstddef>

#include "formats/common/print_message.h"
#include "qzsdk/kavri_interface.h"

inline constexpr std::size_t simple_limit = 11;

// Prints each entry of list with print_one(entry, index), cut by the rule in simple mode with the line dots.
template <class List, class PrintOne>
void print_list_entries(qzsdk::kavri_interface* host, const List& list, bool simple, const char* dots,
                        PrintOne&& print_one) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (simple && i >= simple_limit) {
      print_message(host, dots);
      return;
    }
    print_one(list[i], static_cast<int>(i));
  }
}
