/*
 * Maps OrderType to its query text and back; both functions must spell the names alike.
 */
#include "service/Enums.h"

namespace service {

std::string_view OrderTypeName(OrderType type) {
    switch (type) {
        case OrderType::Category: return "Category";
        case OrderType::Index: return "Index";
        case OrderType::Latest: return "Latest";
    }
    // Reached only by a number cast to OrderType that matches no enumerator.
    return "Index";
}

std::optional<OrderType> ParseOrderType(std::string_view name) {
    if (name == "Category") return OrderType::Category;
    if (name == "Index") return OrderType::Index;
    if (name == "Latest") return OrderType::Latest;
    return std::nullopt;
}

}  // namespace service
