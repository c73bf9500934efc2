#pragma once
// A JAM base object that tells when it is destroyed.
#include <memory>

class MessageBase;

std::unique_ptr<MessageBase> makeCountedJam(bool *gone);
