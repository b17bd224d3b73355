#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The component layer's registry exception. Its texts are the ones callers and the error box
// show, with the value name in quotes; the factories below build them.
class ERegistryException : public std::runtime_error {
public:
    using runtime_error::runtime_error;

    // The registry refused to store the data of `valueName`.
    static ERegistryException setDataFailed(const std::string& valueName)
    {
        return ERegistryException("Failed to set data for '" + valueName + "'");
    }
    // The registry refused to hand out the data of `valueName`.
    static ERegistryException getDataFailed(const std::string& valueName)
    {
        return ERegistryException("Failed to get data for '" + valueName + "'");
    }
    // `valueName` is stored as another type than the one being read.
    static ERegistryException invalidDataType(const std::string& valueName)
    {
        return ERegistryException("Invalid data type for '" + valueName + "'");
    }
};

} // namespace platform
