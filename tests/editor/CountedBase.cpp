/*
 * Makes a JAM base whose destructor sets the caller's flag, so the flag must outlive it.
 */
#include "CountedBase.h"

#include "jamBase.h"

namespace {
class CountedJam : public jamBase {
public:
    explicit CountedJam(bool *gone) : m_gone(gone) {}
    ~CountedJam() override { *m_gone = true; }

private:
    bool *m_gone;
};
} // namespace

std::unique_ptr<MessageBase> makeCountedJam(bool *gone) { return std::make_unique<CountedJam>(gone); }
