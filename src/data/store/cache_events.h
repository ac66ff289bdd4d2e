#pragma once

#include <QObject>
#include <QString>

namespace corvel {

// Tells the interface thread that a cache table was emptied (see CacheRepair), from the worker that found it
// damaged. Whichever statement met the damage, the point of sale that holds the table hears of it here: the table
// is pulled again from the server at once rather than at the next synchronisation, which may never come.
class CacheEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Once for each point of sale whose copy of the table went.
    void tableEmptied(qint64 configId, QString table);
};

}  // namespace corvel
