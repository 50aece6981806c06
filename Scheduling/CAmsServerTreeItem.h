// The items of the server and camera directory: Izo servers with their
// cameras, each with the name the AMS reports and a check mark for the trees
// that show them.
#pragma once

#include <map>
#include <memory>
#include <string>

class CAmsServerTreeItem {
public:
    explicit CAmsServerTreeItem(const std::string &name) : m_name(name) {}
    virtual ~CAmsServerTreeItem() = default;

    const std::string &GetName() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }

private:
    std::string m_name;
    bool m_checked = true;
};

class CAmsAlarmSuspensionRuleCamera : public CAmsServerTreeItem {
public:
    CAmsAlarmSuspensionRuleCamera(int channelId, const std::string &name)
        : CAmsServerTreeItem(name), m_channelId(channelId)
    {
    }

    int GetChannelId() const { return m_channelId; }
    const std::string &DisplayText() const { return GetName(); }

private:
    int m_channelId;
};

class CAmsAlarmSuspensionRuleServer : public CAmsServerTreeItem {
public:
    // Cameras by channel id, owned.
    using CameraMap = std::map<int, std::unique_ptr<CAmsAlarmSuspensionRuleCamera>>;

    CAmsAlarmSuspensionRuleServer(int serverId, const std::string &name, bool connectFailed)
        : CAmsServerTreeItem(name), m_serverId(serverId), m_connectFailed(connectFailed)
    {
    }
    CAmsAlarmSuspensionRuleServer(const CAmsAlarmSuspensionRuleServer &) = delete;
    CAmsAlarmSuspensionRuleServer &operator=(const CAmsAlarmSuspensionRuleServer &) = delete;

    int GetServerId() const { return m_serverId; }
    // The AMS could not reach the server when it listed the cameras.
    bool IsConnectFailed() const { return m_connectFailed; }

    // Enters the camera under its channel id, replacing one already there.
    // Returns the stored camera (null for a null camera).
    CAmsAlarmSuspensionRuleCamera *SetCamera(std::unique_ptr<CAmsAlarmSuspensionRuleCamera> camera);
    CAmsAlarmSuspensionRuleCamera *FindCamera(int channelId) const;
    const CameraMap &GetCameras() const { return m_cameras; }

    // Used only by the rule wizard's camera tree: the rule being edited names
    // cameras of this unreachable server.
    bool GetKeptCameras() const { return m_keptCameras; }
    void SetKeptCameras(bool kept) { m_keptCameras = kept; }

    // The name, or "%servername% (Unreachable)" (message 948) when the AMS
    // could not reach the server.
    std::string DisplayText() const;

private:
    int m_serverId;
    bool m_connectFailed;
    CameraMap m_cameras;
    bool m_keptCameras = false;
};
