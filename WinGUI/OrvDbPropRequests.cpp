/*
 * Reads and sets the database properties. The read passes its raw answer to
 * HandleDatabaseProperties. The set request keeps a copy of the properties it sent and, once
 * HandleChangeAnswer accepts the answer, completes with that copy. The answer parser fills a
 * system configuration record through wk_xml_parse_database_properties and copies three of its
 * fields out.
 */
#include "OrvDbPropRequests.h"

#include "COrvAmsClient.h"
#include "OrvNewRequest.h"
#include "OrvXmlText.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_sys_config.h"
#include "wk_xml_parsers.h"

COrvGetDBPropRequest::COrvGetDBPropRequest(COrvAmsClient *client)
    : CAmsRequest(client, "/getDatabaseProperties.xml", false, true, nullptr, 0), m_client(client)
{
}

void COrvGetDBPropRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleDatabaseProperties(data, length);
}

// Delegates to the private constructor, so the body built from properties is a named argument
// while the base constructor takes its pointer and size.
COrvSetDBPropRequest::COrvSetDBPropRequest(COrvAmsClient *client, const COrvDatabaseProperties &properties)
    : COrvSetDBPropRequest(client, properties, wk_orv_dbprop_set_body(properties))
{
}

COrvSetDBPropRequest::COrvSetDBPropRequest(COrvAmsClient *client, const COrvDatabaseProperties &properties,
                                           const std::string &body)
    : CAmsRequest(client, "/setDatabaseProperties.xml", false, false, body.c_str(), static_cast<int>(body.size())),
      m_client(client), m_properties(properties)
{
}

void COrvSetDBPropRequest::OnResponse(const char *data, int length, const char *)
{
    // The completion carries m_properties, the values that were sent, not values read back from
    // the answer.
    m_client->HandleChangeAnswer(data, length,
                                 [this] { m_client->Complete(Orv::OnDatabasePropertiesSet{m_properties}); });
}

void Orv::SetDatabaseProperties::Send(COrvAmsClient &client) const
{
    client.Queue(wk_orv_new_request<COrvSetDBPropRequest>("COrvSetDBPropRequest", kOrvNewFailedSuffix, &client,
                                                          properties));
}

// Unlike the other write bodies, this one has no sessionID element.
std::string wk_orv_dbprop_set_body(const COrvDatabaseProperties &properties)
{
    COrvXmlTextBody body("databaseProperties");
    body.Element(1, "minFreeDiskSpace", properties.freeSpaceMB)
        .Element(1, "keepRecordsDays", properties.keepDays)
        .Element(1, "dbMaintenanceTime", properties.maintenanceHour);
    return body.Finish();
}

int wk_orv_parse_dbprop_xml(const char *data, int length, COrvDatabaseProperties *properties,
                            std::string *errorText)
{
    wk_sys_config *raw = nullptr;
    // The configuration record is created first; if that fails, WK_OUT_OF_MEMORY is returned with
    // its status text and nothing is parsed.
    if (wk_sys_config_create(&raw) != WK_OK) {
        WK_TRACE();
        if (errorText)
            *errorText = wk_status_string(WK_OUT_OF_MEMORY, 1);
        return WK_OUT_OF_MEMORY;
    }
    WkSysConfigPtr config(raw);
    const char *fault = nullptr;
    // Empty input fails without calling the parser. A fault text set by the parser becomes
    // errorText; otherwise a fixed text is used.
    if (!data || length <= 0 ||
        wk_xml_parse_database_properties(data, length, config.get(), &fault, nullptr, nullptr) != WK_OK) {
        WK_TRACE();
        if (errorText)
            *errorText = fault ? fault : "Unable to parse databaseProperties XML data";
        return WK_BAD_PARAMETER;
    }
    // Only these three fields are copied; the record's other fields are dropped with it.
    if (properties) {
        properties->freeSpaceMB = config->minFreeDiskSpace;
        properties->keepDays = config->keepRecordsDays;
        properties->maintenanceHour = config->dbMaintenanceTime;
    }
    return WK_OK;
}

void COrvSetDBPropRequest::OnError(const WkHttpdResponse *report) { m_client->OnListWriteError(report); }
