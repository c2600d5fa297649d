#pragma once

#include <string>

#include "vireon/VireonExport.h"

namespace Vireon {

// Root of every failure the library reports. It does not derive from std::exception on purpose:
// applications catch the library's failures by these classes.
class VIREON_API ZylException {
public:
    ZylException(const char* message);
    ZylException(const ZylException& other);
    const ZylException& operator=(const ZylException& other);
    virtual ~ZylException();

    // The message; for a subclass "<ClassName>: <message>".
    const char* GetDescription();
    const char* GetDescription() const;

private:
    std::string* description;
};

// The camera object is not connected.
class VIREON_API NotConnectedException : public ZylException {
public:
    NotConnectedException(const char* message);
    NotConnectedException(const NotConnectedException& other);
    NotConnectedException& operator=(const NotConnectedException& other);
    virtual ~NotConnectedException();
};

// The operation is not possible in the current state.
class VIREON_API NoAccessException : public ZylException {
public:
    NoAccessException(const char* message);
    NoAccessException(const NoAccessException& other);
    NoAccessException& operator=(const NoAccessException& other);
    virtual ~NoAccessException();
};

// A feature or value cannot be read, written or found.
class VIREON_API FeatureAccessException : public ZylException {
public:
    FeatureAccessException(const char* message);
    FeatureAccessException(const FeatureAccessException& other);
    FeatureAccessException& operator=(const FeatureAccessException& other);
    virtual ~FeatureAccessException();
};

// No stream buffer is left to deliver an image.
class VIREON_API NoImageBufferException : public ZylException {
public:
    NoImageBufferException(const char* message);
    NoImageBufferException(const NoImageBufferException& other);
    NoImageBufferException& operator=(const NoImageBufferException& other);
    virtual ~NoImageBufferException();
};

// A file cannot be written or opened, the log file included.
class VIREON_API FileAccessException : public ZylException {
public:
    FileAccessException(const char* message);
    FileAccessException(const FileAccessException& other);
    FileAccessException& operator=(const FileAccessException& other);
    virtual ~FileAccessException();
};

// An argument is not acceptable.
class VIREON_API InvalidArgumentException : public ZylException {
public:
    InvalidArgumentException(const char* message);
    InvalidArgumentException(const InvalidArgumentException& other);
    InvalidArgumentException& operator=(const InvalidArgumentException& other);
    virtual ~InvalidArgumentException();
};

}  // namespace Vireon
