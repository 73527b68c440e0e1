// The addresses of FidoNet-style networks, as the mailers write them.
#ifndef MIRZEL_STAMP_FTN_ADDRESS_H_
#define MIRZEL_STAMP_FTN_ADDRESS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirzel {

// zone:net/node[.point][@domain].
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;       // 0 when none is written
  std::string domain;  // lower case; empty when none is written
};

// The address `text` spells (each number 0 to 65535, a domain of letters,
// digits, '.', '-' and '_'), or none.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);

// True when `logged` is the node `wanted` names: the same four numbers,
// and the same domain (either case) unless `wanted` names none.
bool same_node(const FtnAddress& wanted, const FtnAddress& logged);

// True when `text` spells an address that is one of `nodes`.
bool is_one_of(std::string_view text, std::span<const FtnAddress> nodes);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_FTN_ADDRESS_H_
