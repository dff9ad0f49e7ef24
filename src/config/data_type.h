#pragma once
// The four data types a button counts in, and the numbers that stand for them in button records,
// the count library and the command line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvanta {

// Numbered as the button record's dataType byte stores them (1..4). The user names them
// (Settings::DataTypeName); the program's own uses follow this order: peak hours are found on
// Vehicles, the main table's type, Pedestrians are placed on crosswalks and Bicycles on approaches.
enum class DataType : uint8_t { Vehicles = 1, Pedestrians = 2, Bicycles = 3, Other = 4 };

inline constexpr std::array<DataType, 4> kDataTypes = {DataType::Vehicles, DataType::Pedestrians, DataType::Bicycles,
                                                       DataType::Other};

// The dataType byte of a record whose type is not yet assigned (AssignDataTypes fills it in).
inline constexpr uint8_t kDataTypeUnassigned = 0;

// The number a data type is stored and typed as (1..4).
constexpr uint8_t DataTypeCode(DataType type) { return static_cast<uint8_t>(type); }

// The position of a data type's name in DataTypeNames (0..3).
constexpr std::size_t DataTypeNameIndex(DataType type) { return static_cast<std::size_t>(type) - 1; }

// The data type a stored or typed number stands for: 1..4; any other number none.
constexpr std::optional<DataType> DataTypeFromCode(int code) {
    if (code < DataTypeCode(DataType::Vehicles) || code > DataTypeCode(DataType::Other)) return std::nullopt;
    return static_cast<DataType>(code);
}

// One value per data type, indexed by the type itself: the one place a type becomes a position.
template <typename T>
class PerDataType {
public:
    constexpr PerDataType() = default;
    constexpr PerDataType(T vehicles, T pedestrians, T bicycles, T other)
        : values_{vehicles, pedestrians, bicycles, other} {}

    constexpr T& operator[](DataType type) { return values_[DataTypeNameIndex(type)]; }
    constexpr const T& operator[](DataType type) const { return values_[DataTypeNameIndex(type)]; }

    bool operator==(const PerDataType&) const = default;

private:
    std::array<T, kDataTypes.size()> values_{};
};

// The data types that have some property (among a study's columns, merged into the main table).
using DataTypeSet = PerDataType<bool>;

// The data type a button record's byte counts in: not yet assigned counts as Vehicles, as the
// study file reader stores it; a byte above 4 has none (callers decide what it counts as).
constexpr std::optional<DataType> RecordDataType(uint8_t byte) {
    return byte == kDataTypeUnassigned ? DataType::Vehicles : DataTypeFromCode(byte);
}

}  // namespace corvanta
