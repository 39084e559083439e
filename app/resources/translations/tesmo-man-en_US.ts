<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en_US">
<context>
    <name>BundleModel</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>MD5</source>
        <translation>MD5</translation>
    </message>
    <message>
        <source>DESC</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>DeviceBatchSetDlg</name>
    <message>
        <source>No address left for this terminal (addresses end at .253); its other settings were sent</source>
        <translation>No address left for this terminal (addresses end at .253); its other settings were sent</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>batch setting device</source>
        <translation>Batch setting</translation>
    </message>
    <message>
        <source>Press ctrl + left mouse button to select multiple items</source>
        <translation>Press Ctrl and click to select several items</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start Set</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>The fields currently updated are</source>
        <translation>Settings to apply</translation>
    </message>
</context>
<context>
    <name>DeviceConfigurator</name>
    <message>
        <source>Not sent: the request does not fit a datagram</source>
        <translation>Not sent: the request does not fit a datagram</translation>
    </message>
    <message>
        <source>Network config request is sent</source>
        <translation>Network config request is sent</translation>
    </message>
    <message>
        <source>App config request is sent</source>
        <translation>App config request is sent</translation>
    </message>
    <message>
        <source>Volume config request is sent</source>
        <translation>Volume config request is sent</translation>
    </message>
    <message>
        <source>request is sent</source>
        <translation>Request is sent</translation>
    </message>
    <message>
        <source>wifi config request is sent</source>
        <translation>Wi-Fi config request is sent</translation>
    </message>
    <message>
        <source>dev reboot config request is sent</source>
        <translation>Reboot schedule request is sent</translation>
    </message>
    <message>
        <source>DBUpperBound config request is sent</source>
        <translation>Level bound config request is sent</translation>
    </message>
    <message>
        <source>Play sound request is sent</source>
        <translation>Play sound request is sent</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Are you sure to reboot the selected deivce?</source>
        <translation>Are you sure to reboot the selected device?</translation>
    </message>
    <message>
        <source>Reboot request is sent</source>
        <translation>Reboot request is sent</translation>
    </message>
    <message>
        <source>check filesystem status request is sent</source>
        <translation>File system check request is sent</translation>
    </message>
    <message>
        <source>result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>文件系统正常</source>
        <translation>File system is healthy</translation>
    </message>
    <message>
        <source>Not sent: a value contains ';'</source>
        <translation>Not sent: a value contains ';'</translation>
    </message>
</context>
<context>
    <name>DeviceDiscovery</name>
    <message>
        <source>%1 devices</source>
        <translation>%1 devices</translation>
    </message>
</context>
<context>
    <name>DeviceSelectionModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>Broadcast server</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>Broadcast port</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>Input volume</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>Output volume</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>Input level limit</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>Output level limit</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>Scheduled reboot</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>Reboot at</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>DeviceSetModel</name>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>Broadcast server</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>Broadcast port</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>Input volume</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>Output volume</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>Input level limit</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>Output level limit</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>Scheduled reboot</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>Address mode</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_NAME</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_VALUE</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>DeviceTtsPlayDlg</name>
    <message>
        <source>xiaoyan</source>
        <translation>Xiaoyan</translation>
    </message>
    <message>
        <source>xiaofeng</source>
        <translation>Xiaofeng</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>tts播报</source>
        <translation>TTS</translation>
    </message>
    <message>
        <source>请输入要播放的文字</source>
        <translation>enter the text to speak</translation>
    </message>
    <message>
        <source>volume: </source>
        <translation>Volume: </translation>
    </message>
    <message>
        <source>speed: </source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source>vcn: </source>
        <translation>Voice: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start Play</source>
        <translation>Speak</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>No permission</translation>
    </message>
    <message>
        <source>send play tts success</source>
        <translation>Speech request sent</translation>
    </message>
</context>
<context>
    <name>DeviceUpdater</name>
    <message>
        <source>网络超时</source>
        <translation>Network timeout</translation>
    </message>
    <message>
        <source>终端与本机不在一个局域网，不能升级</source>
        <translation>The terminal is not on this computer's LAN and cannot be updated</translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation>Logging in...</translation>
    </message>
    <message>
        <source>读取配置...</source>
        <translation>Reading settings...</translation>
    </message>
    <message>
        <source>设置更新源...</source>
        <translation>Setting the update source...</translation>
    </message>
    <message>
        <source>检查更新...</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>正在下载...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>下载停滞：%1 秒内没有进展</source>
        <translation>Download stalled: no progress for %1 seconds</translation>
    </message>
    <message>
        <source>正在下载... %1%</source>
        <translation>Downloading... %1%</translation>
    </message>
    <message>
        <source>等待终端重启</source>
        <translation>Waiting for the terminal to reboot</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>Update complete</translation>
    </message>
</context>
<context>
    <name>DevicesModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>App version</translation>
    </message>
    <message>
        <source>PELZO版本</source>
        <translation>Pelzo version</translation>
    </message>
    <message>
        <source>ICCID</source>
        <translation>ICCID</translation>
    </message>
    <message>
        <source>BOOT_SOUND</source>
        <translation>Boot sound</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>Address mode</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>SERVER</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>Output volume</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>Input volume</translation>
    </message>
    <message>
        <source>WIFI_NAME</source>
        <translation>Wi-Fi name</translation>
    </message>
    <message>
        <source>WIFI_PWD</source>
        <translation>Wi-Fi password</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>Input level limit</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>Output level limit</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>Scheduled reboot</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>Reboot at</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>ExportInfoDlg</name>
    <message>
        <source>kub_daemon: </source>
        <translation>kub_daemon: </translation>
    </message>
    <message>
        <source>net_manage: </source>
        <translation>Network management: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>Pelzo: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>Device configuration: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>open %1 failed</source>
        <translation>open %1 failed</translation>
    </message>
    <message>
        <source>write %1 failed</source>
        <translation>write %1 failed</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>Device export</translation>
    </message>
    <message>
        <source>Export Device Info</source>
        <translation>Export device configuration</translation>
    </message>
    <message>
        <source>终端信息导出</source>
        <translation>Export terminal configuration</translation>
    </message>
    <message>
        <source>请选择需要导出的数据</source>
        <translation>choose the sections to export</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON file (*.json)</translation>
    </message>
</context>
<context>
    <name>IFaceDlg</name>
    <message>
        <source>请选择要扫描的网段</source>
        <translation>Choose the network segment to scan</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ImportInfoDlg</name>
    <message>
        <source>kub_daemon config: </source>
        <translation>kub_daemon configuration: </translation>
    </message>
    <message>
        <source>kub_daemon app: </source>
        <translation>kub_daemon apps: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>Pelzo: </translation>
    </message>
    <message>
        <source>net_manage: </source>
        <translation>Network management: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>Device configuration: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>Device import</translation>
    </message>
    <message>
        <source>Import Device Info</source>
        <translation>Import device configuration</translation>
    </message>
    <message>
        <source>终端信息导入</source>
        <translation>Import terminal configuration</translation>
    </message>
    <message>
        <source>请选择需要导入的数据</source>
        <translation>choose the sections to import</translation>
    </message>
    <message>
        <source>请选择需要导入文件: </source>
        <translation>Choose the file to import: </translation>
    </message>
    <message>
        <source>Open Json File</source>
        <translation>Open JSON file</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON file (*.json)</translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2</source>
        <translation>The file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>The file %1 is not a configuration export: %2</translation>
    </message>
    <message>
        <source>导入文件为: </source>
        <translation>File to import: </translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>The file %1 holds no configuration section that can be imported</translation>
    </message>
    <message>
        <source>result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>调用接口成功, 每个设备导入结果请看设备提示记录</source>
        <translation>Every terminal was contacted; see each terminal's notice for its result.</translation>
    </message>
</context>
<context>
    <name>KubBundle</name>
    <message>
        <source>暂不支持kub升级包</source>
        <translation>KUB bundles are not supported yet</translation>
    </message>
    <message>
        <source>不支持文件名后缀: </source>
        <translation>Unsupported file name suffix: </translation>
    </message>
    <message>
        <source>文件不存在或损坏</source>
        <translation>The file does not exist or is damaged</translation>
    </message>
    <message>
        <source>该文件不是有效的升级包</source>
        <translation>This file is not a valid update bundle</translation>
    </message>
    <message>
        <source>索引文件格式错误</source>
        <translation>The bundle index is malformed</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>所有终端</source>
        <translation>All terminals</translation>
    </message>
    <message>
        <source>音箱音柱</source>
        <translation>Speakers</translation>
    </message>
    <message>
        <source>寻呼话筒</source>
        <translation>Paging microphones</translation>
    </message>
    <message>
        <source>按键话筒</source>
        <translation>Keypad microphones</translation>
    </message>
    <message>
        <source>采播终端</source>
        <translation>Capture terminals</translation>
    </message>
    <message>
        <source>TTS终端</source>
        <translation>TTS terminals</translation>
    </message>
    <message>
        <source>呼叫终端</source>
        <translation>Intercom terminals</translation>
    </message>
    <message>
        <source>广播服务</source>
        <translation>Broadcast service</translation>
    </message>
    <message>
        <source>报警终端</source>
        <translation>Alarm terminals</translation>
    </message>
    <message>
        <source>TTS播报</source>
        <translation>TTS announcers</translation>
    </message>
    <message>
        <source>POC终端1</source>
        <translation>POC terminals 1</translation>
    </message>
    <message>
        <source>POC终端2</source>
        <translation>POC terminals 2</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>Unlicensed</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Play sound</source>
        <translation>Play sound</translation>
    </message>
    <message>
        <source>Play local music</source>
        <translation>Play local music</translation>
    </message>
    <message>
        <source>Apply config</source>
        <translation>Apply config</translation>
    </message>
    <message>
        <source>Revert change</source>
        <translation>Revert change</translation>
    </message>
    <message>
        <source>Reboot device</source>
        <translation>Reboot device</translation>
    </message>
    <message>
        <source>Update device</source>
        <translation>Update device</translation>
    </message>
    <message>
        <source>Batch setting</source>
        <translation>Batch setting</translation>
    </message>
    <message>
        <source>tts play</source>
        <translation>TTS play</translation>
    </message>
    <message>
        <source>Wifi conn</source>
        <translation>Wi-Fi connect</translation>
    </message>
    <message>
        <source>Search2</source>
        <translation>Range search</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>Device export</translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>Device import</translation>
    </message>
    <message>
        <source>Printer setting</source>
        <translation>Printer settings</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>keyword search</source>
        <translation>Keyword search</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>AoIP device manager</source>
        <translation>AoIP device manager</translation>
    </message>
    <message>
        <source>检查文件系统</source>
        <translation>Check file system</translation>
    </message>
    <message>
        <source>打印设备编码,别名</source>
        <translation>Print device code and name</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>&amp;Device</translation>
    </message>
    <message>
        <source>"%1" is copied</source>
        <translation>"%1" is copied</translation>
    </message>
    <message>
        <source>Copy to clipboard: </source>
        <translation>Copy to clipboard: </translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>Netmask</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>Broadcast server</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>Broadcast port</translation>
    </message>
    <message>
        <source>Select the terminals in the table first</source>
        <translation>Select the terminals in the table first</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>未发现可以打印机,请检查是否安装驱动</source>
        <translation>No printer found. Check that a printer driver is installed.</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Excel File(*.csv)</source>
        <translation>Excel file (*.csv)</translation>
    </message>
    <message>
        <source>The device list could not be written to %1: %2</source>
        <translation>The device list could not be written to %1: %2</translation>
    </message>
    <message>
        <source>The labels of %1 could not be printed on the printer %2</source>
        <translation>The labels of %1 could not be printed on the printer %2</translation>
    </message>
</context>
<context>
    <name>MemoryFileServer</name>
    <message>
        <source>完成更新</source>
        <translation>Update finished</translation>
    </message>
</context>
<context>
    <name>PlayLocalMusicDlg</name>
    <message>
        <source>Local Music Play</source>
        <translation>Local music playback</translation>
    </message>
    <message>
        <source>Play local Music</source>
        <translation>Play a local file</translation>
    </message>
    <message>
        <source>Loop Playback: </source>
        <translation>Loop playback: </translation>
    </message>
    <message>
        <source>Open music File</source>
        <translation>Open audio file</translation>
    </message>
    <message>
        <source>Start play</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop play</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请选择需要播放的音频: </source>
        <translation>Choose the audio file to play: </translation>
    </message>
    <message>
        <source>播放文件为: </source>
        <translation>Playing file: </translation>
    </message>
    <message>
        <source>Open Audio File</source>
        <translation>Open audio file</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>The file could not be played. Check that the chosen file is an audio file.</translation>
    </message>
</context>
<context>
    <name>PrinterSettingDlg</name>
    <message>
        <source>Printer Setting</source>
        <translation>Printer settings</translation>
    </message>
    <message>
        <source>dev name font size: </source>
        <translation>Device name font size: </translation>
    </message>
    <message>
        <source>code font size: </source>
        <translation>Code font size: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>UpdateDlg</name>
    <message>
        <source>Device Update</source>
        <translation>Device Update</translation>
    </message>
    <message>
        <source>Devices To Update</source>
        <translation>Devices To Update</translation>
    </message>
    <message>
        <source>Open Bundle File</source>
        <translation>Open Bundle File</translation>
    </message>
    <message>
        <source>Forced Start Update</source>
        <translation>Forced Start Update</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation>Start Update</translation>
    </message>
    <message>
        <source>tesmo-man ip set: </source>
        <translation>tesmo-man ip set: </translation>
    </message>
    <message>
        <source>default ip</source>
        <translation>default ip</translation>
    </message>
    <message>
        <source>Current Bundle Path</source>
        <translation>Current Bundle Path</translation>
    </message>
    <message>
        <source>Tar Files(*.tar)</source>
        <translation>Tar Files(*.tar)</translation>
    </message>
    <message>
        <source>KUB Files(*.kub)</source>
        <translation>KUB Files(*.kub)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>不是有效的IPv4地址: %1</source>
        <translation>Not a valid IPv4 address: %1</translation>
    </message>
    <message>
        <source>At once:</source>
        <translation>At once:</translation>
    </message>
    <message>
        <source>Canary first</source>
        <translation>Canary first</translation>
    </message>
    <message>
        <source>Retries:</source>
        <translation>Retries:</translation>
    </message>
    <message>
        <source>Save Report</source>
        <translation>Save Report</translation>
    </message>
    <message>
        <source>Done: %1  Failed: %2  Running: %3  Waiting: %4</source>
        <translation>Done: %1  Failed: %2  Running: %3  Waiting: %4</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>Not started: %1</translation>
    </message>
    <message>
        <source>CSV Files(*.csv)</source>
        <translation>CSV Files(*.csv)</translation>
    </message>
    <message>
        <source>JSON Files(*.json)</source>
        <translation>JSON Files(*.json)</translation>
    </message>
    <message>
        <source>The report could not be written to %1: %2</source>
        <translation>The report could not be written to %1: %2</translation>
    </message>
</context>
<context>
    <name>UpdateModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>App version</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>已是最新版本，无需更新！</source>
        <translation>Already up to date, nothing to update!</translation>
    </message>
    <message>
        <source>设备重启中</source>
        <translation>The device is rebooting</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>Update complete</translation>
    </message>
</context>
<context>
    <name>UpdateRun</name>
    <message>
        <source>verifying...</source>
        <translation>verifying...</translation>
    </message>
    <message>
        <source>%1 (tries again later)</source>
        <translation>%1 (tries again later)</translation>
    </message>
    <message>
        <source>not started: the first terminal was not updated and verified</source>
        <translation>not started: the first terminal was not updated and verified</translation>
    </message>
</context>
<context>
    <name>UpdateVerifier</name>
    <message>
        <source>%1 still runs %2, not %3</source>
        <translation>%1 still runs %2, not %3</translation>
    </message>
    <message>
        <source>%1 is not listed</source>
        <translation>%1 is not listed</translation>
    </message>
    <message>
        <source>no answer within %1 s after the reboot</source>
        <translation>no answer within %1 s after the reboot</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>verified</translation>
    </message>
</context>
<context>
    <name>cli::Cli</name>
    <message>
        <source>unknown option %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>option %1 takes no value</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>option %1 needs a value</translation>
    </message>
    <message>
        <source>find terminals with a broadcast scan</source>
        <translation>find terminals with a broadcast scan</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
Broadcasts a scan and lists the terminals that answer within the wait, with the values they reported, one row each.
  --keyword  keep terminals whose DEV_ID (or the COLUMN given: DEV_ID, DEV_NAME, ADDRESS) contains PATTERN; "*" matches any run
</source>
        <translation>Usage: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
Broadcasts a scan and lists the terminals that answer within the wait, with the values they reported, one row each.
  --keyword  keep terminals whose DEV_ID (or the COLUMN given: DEV_ID, DEV_NAME, ADDRESS) contains PATTERN; "*" matches any run
</translation>
    </message>
    <message>
        <source>find terminals by asking every address of a range</source>
        <translation>find terminals by asking every address of a range</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli probe [CIDR | --interface NAME]
Asks every address of one range (a /24 or smaller, such as 192.168.1.0/24) for its device information over HTTP; terminals that answer are listed with DEV_ID, ADDRESS and PROTO "-". Without an argument the range of this computer's only interface is asked.
  --interface  the range of that network interface
</source>
        <translation>Usage: tesmo-cli probe [CIDR | --interface NAME]
Asks every address of one range (a /24 or smaller, such as 192.168.1.0/24) for its device information over HTTP; terminals that answer are listed with DEV_ID, ADDRESS and PROTO "-". Without an argument the range of this computer's only interface is asked.
  --interface  the range of that network interface
</translation>
    </message>
    <message>
        <source>send settings to terminals, or a plan from a spreadsheet</source>
        <translation>send settings to terminals, or a plan from a spreadsheet</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli set TARGET KEY=VALUE...
       tesmo-cli set --plan FILE.csv
Sends the configuration requests the window sends when these cells are edited and "Apply config" is pressed, then waits for each terminal's answer. KEY is a column of the table that can be edited: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. A value with ";" is not sent. The columns show what the terminals confirmed.
  --plan  a CSV file (UTF-8, with or without byte-order mark): a header naming DEV_ID or HW_ADDR and the keys, then one row per terminal; empty cells are left as they are
</source>
        <translation>Usage: tesmo-cli set TARGET KEY=VALUE...
       tesmo-cli set --plan FILE.csv
Sends the configuration requests the window sends when these cells are edited and "Apply config" is pressed, then waits for each terminal's answer. KEY is a column of the table that can be edited: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. A value with ";" is not sent. The columns show what the terminals confirmed.
  --plan  a CSV file (UTF-8, with or without byte-order mark): a header naming DEV_ID or HW_ADDR and the keys, then one row per terminal; empty cells are left as they are
</translation>
    </message>
    <message>
        <source>reboot terminals</source>
        <translation>reboot terminals</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli reboot TARGET [--yes]
Asks for confirmation, then sends each terminal the reboot request.
  --yes  do not ask (needed when no one can answer on a terminal)
</source>
        <translation>Usage: tesmo-cli reboot TARGET [--yes]
Asks for confirmation, then sends each terminal the reboot request.
  --yes  do not ask (needed when no one can answer on a terminal)
</translation>
    </message>
    <message>
        <source>check the file system of terminals</source>
        <translation>check the file system of terminals</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli fscheck TARGET
Asks each terminal to check its file system; a terminal that reports a problem fails with the problem in NOTICE.
</source>
        <translation>Usage: tesmo-cli fscheck TARGET
Asks each terminal to check its file system; a terminal that reports a problem fails with the problem in NOTICE.
</translation>
    </message>
    <message>
        <source>make terminals play their sound</source>
        <translation>make terminals play their sound</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play-sound TARGET
Sends each terminal the play-sound request, so it can be found on site.
</source>
        <translation>Usage: tesmo-cli play-sound TARGET
Sends each terminal the play-sound request, so it can be found on site.
</translation>
    </message>
    <message>
        <source>make text-to-speech terminals read a text</source>
        <translation>make text-to-speech terminals read a text</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
Sends the text to each terminal with the speech feature; the others fail with "no permission".
  --voice   xiaoyan (default) or xiaofeng
  --speed   0 to 100, default 50
  --volume  0 to 100, default 70
</source>
        <translation>Usage: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
Sends the text to each terminal with the speech feature; the others fail with "no permission".
  --voice   xiaoyan (default) or xiaofeng
  --speed   0 to 100, default 50
  --volume  0 to 100, default 70
</translation>
    </message>
    <message>
        <source>play an audio file on terminals</source>
        <translation>play an audio file on terminals</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play TARGET FILE [--loop]
Streams the file to the terminals through voPelzoSdk until it ends (with --loop, until interrupted with Ctrl-C). A terminal succeeds when it accepted the stream's login.
</source>
        <translation>Usage: tesmo-cli play TARGET FILE [--loop]
Streams the file to the terminals through voPelzoSdk until it ends (with --loop, until interrupted with Ctrl-C). A terminal succeeds when it accepted the stream's login.
</translation>
    </message>
    <message>
        <source>save terminal configuration as JSON files</source>
        <translation>save terminal configuration as JSON files</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli export TARGET FILE.json [--sections LIST]
Asks the terminal for its configuration and saves it as the window's export does. With several terminals, {DEV_ID} in FILE is replaced by each one's DEV_ID.
  --sections  comma-separated: daemon, net_manage, pelzo, dev_conf, gpio (default: as last chosen in the window)
</source>
        <translation>Usage: tesmo-cli export TARGET FILE.json [--sections LIST]
Asks the terminal for its configuration and saves it as the window's export does. With several terminals, {DEV_ID} in FILE is replaced by each one's DEV_ID.
  --sections  comma-separated: daemon, net_manage, pelzo, dev_conf, gpio (default: as last chosen in the window)
</translation>
    </message>
    <message>
        <source>send configuration from a JSON file to terminals</source>
        <translation>send configuration from a JSON file to terminals</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli import TARGET FILE.json [--sections LIST]
Sends the sections of an export file to every terminal, as the window's import does.
  --sections  comma-separated: daemon_config, daemon_app, pelzo, net_manage, dev_conf, gpio_info (default: every one the file holds)
</source>
        <translation>Usage: tesmo-cli import TARGET FILE.json [--sections LIST]
Sends the sections of an export file to every terminal, as the window's import does.
  --sections  comma-separated: daemon_config, daemon_app, pelzo, net_manage, dev_conf, gpio_info (default: every one the file holds)
</translation>
    </message>
    <message>
        <source>update the software of terminals from a bundle</source>
        <translation>update the software of terminals from a bundle</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli update TARGET --bundle FILE.tar [--parallel N] [--canary] [--retries K] [--report FILE] [--address IP] [--forced]
Serves the bundle to the terminals (TCP 9208 and 18835, so not while the window serves them) and updates each terminal as the update dialog does, then checks after its reboot that it runs the new versions.
  --parallel  how many terminals at once, 1 to 64 (default 1)
  --canary    update the first terminal alone first; the others only once it is verified
  --retries   how often a failed terminal is tried again, 0 to 9 (default 0)
  --report    save the run's report: JSON when FILE ends in .json, CSV otherwise
  --address   the address the terminals download from (default: this computer's on their network)
  --forced    also update apps whose version only differs
</source>
        <translation>Usage: tesmo-cli update TARGET --bundle FILE.tar [--parallel N] [--canary] [--retries K] [--report FILE] [--address IP] [--forced]
Serves the bundle to the terminals (TCP 9208 and 18835, so not while the window serves them) and updates each terminal as the update dialog does, then checks after its reboot that it runs the new versions.
  --parallel  how many terminals at once, 1 to 64 (default 1)
  --canary    update the first terminal alone first; the others only once it is verified
  --retries   how often a failed terminal is tried again, 0 to 9 (default 0)
  --report    save the run's report: JSON when FILE ends in .json, CSV otherwise
  --address   the address the terminals download from (default: this computer's on their network)
  --forced    also update apps whose version only differs
</translation>
    </message>
    <message>
        <source>Options of every command:
  --json         print one JSON document
  --csv          print CSV (RFC 4180)
  --columns K,K  the columns of the readable table
  --wait MS      how long to wait for scan replies and answers (default 2000)
  --type TYPE    the device type scanned for: 0 to 12 (the window's tabs) or a feature such as aoip.x (default: any)
  --lang LANG    zh, en or kr (default: from the environment, else zh)
  -c             log to standard error instead of the daily log file
  -h, --help     this help
TARGET selects terminals of a fresh scan: all, a DEV_ID, an address, or COLUMN=PATTERN ("*" matches any run); several separated by commas.
Exit status: 0 when every selected terminal succeeded, 1 when some failed (each with its NOTICE), 2 for a usage error.
</source>
        <translation>Options of every command:
  --json         print one JSON document
  --csv          print CSV (RFC 4180)
  --columns K,K  the columns of the readable table
  --wait MS      how long to wait for scan replies and answers (default 2000)
  --type TYPE    the device type scanned for: 0 to 12 (the window's tabs) or a feature such as aoip.x (default: any)
  --lang LANG    zh, en or kr (default: from the environment, else zh)
  -c             log to standard error instead of the daily log file
  -h, --help     this help
TARGET selects terminals of a fresh scan: all, a DEV_ID, an address, or COLUMN=PATTERN ("*" matches any run); several separated by commas.
Exit status: 0 when every selected terminal succeeded, 1 when some failed (each with its NOTICE), 2 for a usage error.
</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
The jobs of tesmo-man from a shell: finds, configures, updates and speaks to the Audio-over-IP terminals of the local network. Results go to standard output, logs and progress to standard error.
Commands:
</source>
        <translation>Usage: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
The jobs of tesmo-man from a shell: finds, configures, updates and speaks to the Audio-over-IP terminals of the local network. Results go to standard output, logs and progress to standard error.
Commands:
</translation>
    </message>
    <message>
        <source>"tesmo-cli COMMAND --help" describes one command; "man tesmo-cli" all of them.
</source>
        <translation>"tesmo-cli COMMAND --help" describes one command; "man tesmo-cli" all of them.
</translation>
    </message>
    <message>
        <source>Try "tesmo-cli --help".</source>
        <translation>Try "tesmo-cli --help".</translation>
    </message>
    <message>
        <source>--lang takes zh, en or kr</source>
        <translation>--lang takes zh, en or kr</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>no command given</translation>
    </message>
    <message>
        <source>%1 is no command</source>
        <translation>%1 is no command</translation>
    </message>
    <message>
        <source>choose --json or --csv, not both</source>
        <translation>choose --json or --csv, not both</translation>
    </message>
    <message>
        <source>--wait takes milliseconds, 0 to 600000</source>
        <translation>--wait takes milliseconds, 0 to 600000</translation>
    </message>
    <message>
        <source>--type takes 0 to 12 or one of: %1</source>
        <translation>--type takes 0 to 12 or one of: %1</translation>
    </message>
    <message>
        <source>did not answer the scan</source>
        <translation>did not answer the scan</translation>
    </message>
    <message>
        <source>%1 cannot be set while PROTO is dhcp; set PROTO=static with it</source>
        <translation>%1 cannot be set while PROTO is dhcp; set PROTO=static with it</translation>
    </message>
    <message>
        <source>no answer within %1 ms (%2)</source>
        <translation>no answer within %1 ms (%2)</translation>
    </message>
    <message>
        <source>nothing to send: the terminal already has these values</source>
        <translation>nothing to send: the terminal already has these values</translation>
    </message>
    <message>
        <source>set --plan takes no TARGET or KEY=VALUE: the plan names both</source>
        <translation>set --plan takes no TARGET or KEY=VALUE: the plan names both</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB</source>
        <translation>%1 is larger than %2 MiB</translation>
    </message>
    <message>
        <source>line %1: HW_ADDR %2 is not the terminal's (%3)</source>
        <translation>line %1: HW_ADDR %2 is not the terminal's (%3)</translation>
    </message>
    <message>
        <source>reboot asks for confirmation: add --yes when no one can answer on a terminal</source>
        <translation>reboot asks for confirmation: add --yes when no one can answer on a terminal</translation>
    </message>
    <message>
        <source>Reboot %1 terminal(s)? [y/N] </source>
        <translation>Reboot %1 terminal(s)? [y/N] </translation>
    </message>
    <message>
        <source>nothing was rebooted</source>
        <translation>nothing was rebooted</translation>
    </message>
    <message>
        <source>%1 needs one TARGET</source>
        <translation>%1 needs one TARGET</translation>
    </message>
    <message>
        <source>set needs a TARGET and at least one KEY=VALUE (or --plan FILE)</source>
        <translation>set needs a TARGET and at least one KEY=VALUE (or --plan FILE)</translation>
    </message>
    <message>
        <source>%1 is not KEY=VALUE</source>
        <translation>%1 is not KEY=VALUE</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2</source>
        <translation>%1 is not a column that can be set; columns: %2</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 is given twice</translation>
    </message>
    <message>
        <source>scan takes no argument: %1</source>
        <translation>scan takes no argument: %1</translation>
    </message>
    <message>
        <source>--keyword searches DEV_ID, DEV_NAME or ADDRESS, not %1</source>
        <translation>--keyword searches DEV_ID, DEV_NAME or ADDRESS, not %1</translation>
    </message>
    <message>
        <source>probe takes one address range</source>
        <translation>probe takes one address range</translation>
    </message>
    <message>
        <source>give an address range or --interface, not both</source>
        <translation>give an address range or --interface, not both</translation>
    </message>
    <message>
        <source>%1 is not an IPv4 address range like 192.168.1.0/24</source>
        <translation>%1 is not an IPv4 address range like 192.168.1.0/24</translation>
    </message>
    <message>
        <source>%1 is too large: the probe asks at most a /24 at once</source>
        <translation>%1 is too large: the probe asks at most a /24 at once</translation>
    </message>
    <message>
        <source>there is no network interface %1</source>
        <translation>there is no network interface %1</translation>
    </message>
    <message>
        <source>%1 has no IPv4 address with a prefix of 24 bits or longer</source>
        <translation>%1 has no IPv4 address with a prefix of 24 bits or longer</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address with a prefix of 24 bits or longer; give a range</source>
        <translation>this computer has no IPv4 address with a prefix of 24 bits or longer; give a range</translation>
    </message>
    <message>
        <source>this computer is on several ranges (%1): give one</source>
        <translation>this computer is on several ranges (%1): give one</translation>
    </message>
    <message>
        <source>probe: %1 of %2 addresses done, %3 terminals found</source>
        <translation>probe: %1 of %2 addresses done, %3 terminals found</translation>
    </message>
    <message>
        <source>%1 needs a TARGET and a FILE</source>
        <translation>%1 needs a TARGET and a FILE</translation>
    </message>
    <message>
        <source>tts needs one TARGET</source>
        <translation>tts needs one TARGET</translation>
    </message>
    <message>
        <source>tts needs --text with the words to speak</source>
        <translation>tts needs --text with the words to speak</translation>
    </message>
    <message>
        <source>--speed takes a number from 0 to 100</source>
        <translation>--speed takes a number from 0 to 100</translation>
    </message>
    <message>
        <source>--volume takes a number from 0 to 100</source>
        <translation>--volume takes a number from 0 to 100</translation>
    </message>
    <message>
        <source>--sections names at least one of: %1</source>
        <translation>--sections names at least one of: %1</translation>
    </message>
    <message>
        <source>%1 is no export section; sections: %2</source>
        <translation>%1 is no export section; sections: %2</translation>
    </message>
    <message>
        <source>%1 terminals are selected: put {DEV_ID} in the file name to write one file each</source>
        <translation>%1 terminals are selected: put {DEV_ID} in the file name to write one file each</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>saved</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>The file %1 is not a configuration export: %2</translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>The file %1 holds no configuration section that can be imported</translation>
    </message>
    <message>
        <source>%1 holds no section %2; it holds: %3</source>
        <translation>%1 holds no section %2; it holds: %3</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 is not a file</translation>
    </message>
    <message>
        <source>play: %1 s</source>
        <translation>play: %1 s</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>The file could not be played. Check that the chosen file is an audio file.</translation>
    </message>
    <message>
        <source>the terminal never answered the login</source>
        <translation>the terminal never answered the login</translation>
    </message>
    <message>
        <source>played</source>
        <translation>played</translation>
    </message>
    <message>
        <source>update needs one TARGET</source>
        <translation>update needs one TARGET</translation>
    </message>
    <message>
        <source>update needs --bundle FILE.tar</source>
        <translation>update needs --bundle FILE.tar</translation>
    </message>
    <message>
        <source>--parallel takes a number from 1 to %1</source>
        <translation>--parallel takes a number from 1 to %1</translation>
    </message>
    <message>
        <source>--retries takes a number from 0 to %1</source>
        <translation>--retries takes a number from 0 to %1</translation>
    </message>
    <message>
        <source>--address takes an IPv4 address: %1</source>
        <translation>--address takes an IPv4 address: %1</translation>
    </message>
    <message>
        <source>the folder of the report %1 does not exist</source>
        <translation>the folder of the report %1 does not exist</translation>
    </message>
    <message>
        <source>the bundle %1 cannot be used: %2</source>
        <translation>the bundle %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>the bundle cannot be served to the terminals: %1 is in use (tesmo-man serves on these ports while it runs)</source>
        <translation>the bundle cannot be served to the terminals: %1 is in use (tesmo-man serves on these ports while it runs)</translation>
    </message>
    <message>
        <source>the report could not be saved to %1: %2</source>
        <translation>the report could not be saved to %1: %2</translation>
    </message>
    <message>
        <source>Try "tesmo-cli %1 --help".</source>
        <translation>Try "tesmo-cli %1 --help".</translation>
    </message>
    <message>
        <source>no terminal selected</source>
        <translation>no terminal selected</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>the text is not UTF-8; save the sheet as "CSV UTF-8"</source>
        <translation>the text is not UTF-8; save the sheet as "CSV UTF-8"</translation>
    </message>
    <message>
        <source>the plan is empty: its first line names the columns</source>
        <translation>the plan is empty: its first line names the columns</translation>
    </message>
    <message>
        <source>column %1 has no name</source>
        <translation>column %1 has no name</translation>
    </message>
    <message>
        <source>column %1 is named twice</source>
        <translation>column %1 is named twice</translation>
    </message>
    <message>
        <source> (the fields seem to be separated by ";": save the sheet with commas)</source>
        <translation> (the fields seem to be separated by ";": save the sheet with commas)</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2%3</source>
        <translation>%1 is not a column that can be set; columns: %2%3</translation>
    </message>
    <message>
        <source>the header names neither DEV_ID nor HW_ADDR</source>
        <translation>the header names neither DEV_ID nor HW_ADDR</translation>
    </message>
    <message>
        <source>more cells than the header has columns</source>
        <translation>more cells than the header has columns</translation>
    </message>
    <message>
        <source>the row names no terminal (DEV_ID or HW_ADDR)</source>
        <translation>the row names no terminal (DEV_ID or HW_ADDR)</translation>
    </message>
    <message>
        <source>%1 was already planned on line %2</source>
        <translation>%1 was already planned on line %2</translation>
    </message>
    <message>
        <source>the plan names no terminal</source>
        <translation>the plan names no terminal</translation>
    </message>
    <message>
        <source>the target "%1" has an empty part</source>
        <translation>the target "%1" has an empty part</translation>
    </message>
    <message>
        <source>the target "%1" names no column of the table: %2</source>
        <translation>the target "%1" names no column of the table: %2</translation>
    </message>
</context>
<context>
    <name>tesmo::Startup</name>
    <message>
        <source>Print version</source>
        <translation>Print version</translation>
    </message>
    <message>
        <source>Enable console log</source>
        <translation>Enable console log</translation>
    </message>
</context>
</TS>