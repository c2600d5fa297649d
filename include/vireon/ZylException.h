#pragma once

#include <string>

#include "vireon/VireonExport.h"

namespace Vireon {

/// Root of every failure the library reports. It does not derive from std::exception on purpose:
/// applications catch the library's failures by these classes (catching ZylException catches them
/// all). Thrown by value, caught by reference; an exception object may be used by one thread at a time.
class VIREON_API ZylException {
public:
    /// An exception whose description is the message.
    ZylException(const char* message);
    /// A copy with its own description.
    ZylException(const ZylException& other);
    /// Copies the other's description.
    const ZylException& operator=(const ZylException& other);
    virtual ~ZylException();

    /// The message; for a subclass "<ClassName>: <message>". Valid while the exception lives.
    const char* GetDescription();
    /// The message; for a subclass "<ClassName>: <message>". Valid while the exception lives.
    const char* GetDescription() const;

private:
    std::string* description;
};

/// The camera object is not connected ("No device connected!").
class VIREON_API NotConnectedException : public ZylException {
public:
    /// An exception whose description is "NotConnectedException: " followed by the message.
    NotConnectedException(const char* message);
    NotConnectedException(const NotConnectedException& other);
    NotConnectedException& operator=(const NotConnectedException& other);
    virtual ~NotConnectedException();
};

/// The operation is not possible in the current state: the camera is offline or in update mode,
/// an index is out of range, a list is empty.
class VIREON_API NoAccessException : public ZylException {
public:
    /// An exception whose description is "NoAccessException: " followed by the message.
    NoAccessException(const char* message);
    NoAccessException(const NoAccessException& other);
    NoAccessException& operator=(const NoAccessException& other);
    virtual ~NoAccessException();
};

/// A feature or value cannot be read, written or found; the message names the operation and,
/// for a feature bound to the camera, its access mode, interface and description.
class VIREON_API FeatureAccessException : public ZylException {
public:
    /// An exception whose description is "FeatureAccessException: " followed by the message.
    FeatureAccessException(const char* message);
    FeatureAccessException(const FeatureAccessException& other);
    FeatureAccessException& operator=(const FeatureAccessException& other);
    virtual ~FeatureAccessException();
};

/// No stream buffer is left to deliver an image, or the buffers asked for cannot be allocated.
class VIREON_API NoImageBufferException : public ZylException {
public:
    /// An exception whose description is "NoImageBufferException: " followed by the message.
    NoImageBufferException(const char* message);
    NoImageBufferException(const NoImageBufferException& other);
    NoImageBufferException& operator=(const NoImageBufferException& other);
    virtual ~NoImageBufferException();
};

/// A file cannot be written or opened, the log file included.
class VIREON_API FileAccessException : public ZylException {
public:
    /// An exception whose description is "FileAccessException: " followed by the message.
    FileAccessException(const char* message);
    FileAccessException(const FileAccessException& other);
    FileAccessException& operator=(const FileAccessException& other);
    virtual ~FileAccessException();
};

/// An argument is not acceptable.
class VIREON_API InvalidArgumentException : public ZylException {
public:
    /// An exception whose description is "InvalidArgumentException: " followed by the message.
    InvalidArgumentException(const char* message);
    InvalidArgumentException(const InvalidArgumentException& other);
    InvalidArgumentException& operator=(const InvalidArgumentException& other);
    virtual ~InvalidArgumentException();
};

}  // namespace Vireon
