#pragma once

namespace corvel {

// The processors this process may run on now (its affinity), which a till pinned to a few cores or a container
// limits below the machine's count; at least 1.
class UsableCpus {
public:
    static int count();
};

}  // namespace corvel
