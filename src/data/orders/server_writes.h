#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corvel {

// Every call of the companion module that changes what the server keeps, with what makes a second send of it harmless
// and how a "maybe done" of it is settled (ServerAct). A call that changes the server is added here before it is
// used: the tests run every one of them through lost, cut, late and malformed answers against the fake server.
class ServerWrites {
public:
    // What the server recognises a call by, so that sending it again makes no second record.
    enum class Key {
        // A uuid the workstation gives the record once, before its first send, and keeps until the server's word
        // settles it: the server answers the record it holds under it ("duplicate") and makes nothing new.
        clientUuid,
        // The record the call acts on (an order, the session): once acted on, it is in a state the call cannot
        // change again ("invoiced", "draft", "closed", "opened"), and a second send is refused or answers it.
        recordState,
        // The card terminal's reference of the payment: a start while that payment is under way or approved answers
        // it; a cancel of a payment that is no longer under way changes nothing.
        reference,
        // None: each send acts anew. Listed with why that costs nothing.
        none,
    };

    struct Write {
        // The module method.
        QString method;
        Key key = Key::none;
        // Where the key travels, in the call's own words.
        QString keyCarrier;
        // The call that asks the server about the key, settling a "maybe"; none where the call is asked again.
        std::optional<QString> settledBy;
        // What the settling reads, and what is done while it cannot say.
        QString settles;
    };

    static const std::vector<Write>& all();
    // Every call of the companion module that changes nothing on the server: sent again at will.
    static const std::vector<QString>& reads();
    static const Write* find(const QString& method);
};

}  // namespace corvel
