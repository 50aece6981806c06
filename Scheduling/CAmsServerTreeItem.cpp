/*
 * Stores a directory server's cameras in an owned map by channel id and builds the server's
 * display text.
 */
#include "CAmsServerTreeItem.h"

#include "wk_gui.h"
#include "wk_rule_types.h"

CAmsAlarmSuspensionRuleCamera *
CAmsAlarmSuspensionRuleServer::SetCamera(std::unique_ptr<CAmsAlarmSuspensionRuleCamera> camera)
{
    // A null camera leaves the map unchanged; a camera whose channel id is already present
    // destroys the earlier one.
    if (!camera)
        return nullptr;
    CAmsAlarmSuspensionRuleCamera *stored = camera.get();
    m_cameras[camera->GetChannelId()] = std::move(camera);
    return stored;
}

CAmsAlarmSuspensionRuleCamera *CAmsAlarmSuspensionRuleServer::FindCamera(int channelId) const
{
    auto it = m_cameras.find(channelId);
    return it == m_cameras.end() ? nullptr : it->second.get();
}

std::string CAmsAlarmSuspensionRuleServer::DisplayText() const
{
    if (!m_connectFailed)
        return GetName();
    // The server name fills the servername argument of the unreachable message.
    return wk_gui_format(WkRuleMsg::ServerUnreachable, {wk_arg_string("servername", GetName().c_str())});
}
