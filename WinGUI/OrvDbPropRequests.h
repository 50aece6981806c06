// The database properties requests: read them at the end of the load chain,
// and set them from the system tab.
#pragma once

#include "CAmsRequest.h"
#include "OrvRecords.h"

#include <string>

class COrvAmsClient;

// GET "/getDatabaseProperties.xml" (a read: errors end the session).
class COrvGetDBPropRequest : public CAmsRequest {
public:
    explicit COrvGetDBPropRequest(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/setDatabaseProperties.xml", root databaseProperties (a change:
// errors reload).
class COrvSetDBPropRequest : public CAmsRequest {
public:
    COrvSetDBPropRequest(COrvAmsClient *client, const COrvDatabaseProperties &properties);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    // Errors are shown and every list read again (COrvAmsClient::OnListWriteError).
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvSetDBPropRequest(COrvAmsClient *client, const COrvDatabaseProperties &properties, const std::string &body);

    COrvAmsClient *m_client;
    COrvDatabaseProperties m_properties; // what was sent, confirmed with the answer
};

// Body: minFreeDiskSpace, keepRecordsDays, dbMaintenanceTime; no sessionID.
std::string wk_orv_dbprop_set_body(const COrvDatabaseProperties &properties);

// The database properties answer, read into a system configuration record
// that starts with its defaults (an element that is missing keeps its
// default). 0, or 1 with errorText set.
int wk_orv_parse_dbprop_xml(const char *data, int length, COrvDatabaseProperties *properties,
                            std::string *errorText);
