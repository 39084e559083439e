<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="zh_CN">
<context>
    <name>BundleModel</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>MD5</source>
        <translation>MD5</translation>
    </message>
    <message>
        <source>DESC</source>
        <translation>描述</translation>
    </message>
</context>
<context>
    <name>DeviceBatchSetDlg</name>
    <message>
        <source>No address left for this terminal (addresses end at .253); its other settings were sent</source>
        <translation>没有可分配给该终端的地址（地址止于 .253），其他设置已发送</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>设备设置</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>设备信息</translation>
    </message>
    <message>
        <source>batch setting device</source>
        <translation>批量设置设备</translation>
    </message>
    <message>
        <source>Press ctrl + left mouse button to select multiple items</source>
        <translation>按住 Ctrl 并单击鼠标左键可多选</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Start Set</source>
        <translation>开始设置</translation>
    </message>
    <message>
        <source>The fields currently updated are</source>
        <translation>当前要设置的字段</translation>
    </message>
</context>
<context>
    <name>DeviceConfigurator</name>
    <message>
        <source>Not sent: the request does not fit a datagram</source>
        <translation>未发送：请求超出数据报容量</translation>
    </message>
    <message>
        <source>Network config request is sent</source>
        <translation>网络配置请求已发送</translation>
    </message>
    <message>
        <source>App config request is sent</source>
        <translation>应用配置请求已发送</translation>
    </message>
    <message>
        <source>Volume config request is sent</source>
        <translation>音量配置请求已发送</translation>
    </message>
    <message>
        <source>request is sent</source>
        <translation>请求已发送</translation>
    </message>
    <message>
        <source>wifi config request is sent</source>
        <translation>Wi-Fi配置请求已发送</translation>
    </message>
    <message>
        <source>dev reboot config request is sent</source>
        <translation>定时重启配置请求已发送</translation>
    </message>
    <message>
        <source>DBUpperBound config request is sent</source>
        <translation>电平上限配置请求已发送</translation>
    </message>
    <message>
        <source>Play sound request is sent</source>
        <translation>播放声音请求已发送</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Are you sure to reboot the selected deivce?</source>
        <translation>确定要重启所选设备吗？</translation>
    </message>
    <message>
        <source>Reboot request is sent</source>
        <translation>重启请求已发送</translation>
    </message>
    <message>
        <source>check filesystem status request is sent</source>
        <translation>文件系统检查请求已发送</translation>
    </message>
    <message>
        <source>result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>文件系统正常</source>
        <translation>文件系统正常</translation>
    </message>
    <message>
        <source>Not sent: a value contains ';'</source>
        <translation>未发送：值中含有 ';'</translation>
    </message>
</context>
<context>
    <name>DeviceDiscovery</name>
    <message>
        <source>%1 devices</source>
        <translation>%1 台设备</translation>
    </message>
</context>
<context>
    <name>DeviceSelectionModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>设备ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>广播服务器</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>广播端口</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>输入音量</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>输出音量</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>输入电平上限</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>输出电平上限</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>定时重启</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>重启时间</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
    </message>
</context>
<context>
    <name>DeviceSetModel</name>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>广播服务器</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>广播端口</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>输入音量</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>输出音量</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>输入电平上限</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>输出电平上限</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>定时重启</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>地址模式</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_NAME</source>
        <translation>设置项</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_VALUE</source>
        <translation>设置值</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
    </message>
</context>
<context>
    <name>DeviceTtsPlayDlg</name>
    <message>
        <source>xiaoyan</source>
        <translation>小燕</translation>
    </message>
    <message>
        <source>xiaofeng</source>
        <translation>小峰</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>设备设置</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>设备信息</translation>
    </message>
    <message>
        <source>tts播报</source>
        <translation>语音播报</translation>
    </message>
    <message>
        <source>请输入要播放的文字</source>
        <translation>请输入要播放的文字</translation>
    </message>
    <message>
        <source>volume: </source>
        <translation>音量: </translation>
    </message>
    <message>
        <source>speed: </source>
        <translation>语速: </translation>
    </message>
    <message>
        <source>vcn: </source>
        <translation>发音人: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Start Play</source>
        <translation>开始播报</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>无权限</translation>
    </message>
    <message>
        <source>send play tts success</source>
        <translation>语音播报已发送</translation>
    </message>
</context>
<context>
    <name>DeviceUpdater</name>
    <message>
        <source>网络超时</source>
        <translation>网络超时</translation>
    </message>
    <message>
        <source>终端与本机不在一个局域网，不能升级</source>
        <translation>终端与本机不在一个局域网，不能升级</translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation>正在登录...</translation>
    </message>
    <message>
        <source>读取配置...</source>
        <translation>读取配置...</translation>
    </message>
    <message>
        <source>设置更新源...</source>
        <translation>设置更新源...</translation>
    </message>
    <message>
        <source>检查更新...</source>
        <translation>检查更新...</translation>
    </message>
    <message>
        <source>正在下载...</source>
        <translation>正在下载...</translation>
    </message>
    <message>
        <source>下载停滞：%1 秒内没有进展</source>
        <translation>下载停滞：%1 秒内没有进展</translation>
    </message>
    <message>
        <source>正在下载... %1%</source>
        <translation>正在下载... %1%</translation>
    </message>
    <message>
        <source>等待终端重启</source>
        <translation>等待终端重启</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>更新完成</translation>
    </message>
</context>
<context>
    <name>DevicesModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>设备ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>应用版本</translation>
    </message>
    <message>
        <source>PELZO版本</source>
        <translation>PELZO版本</translation>
    </message>
    <message>
        <source>ICCID</source>
        <translation>ICCID</translation>
    </message>
    <message>
        <source>BOOT_SOUND</source>
        <translation>开机提示音</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>地址模式</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>SERVER</source>
        <translation>服务器</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>输出音量</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>输入音量</translation>
    </message>
    <message>
        <source>WIFI_NAME</source>
        <translation>WiFi名称</translation>
    </message>
    <message>
        <source>WIFI_PWD</source>
        <translation>WiFi密码</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>输入电平上限</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>输出电平上限</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>定时重启</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>重启时间</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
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
        <translation>网络管理: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>pelzo: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>设备配置: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>open %1 failed</source>
        <translation>打开 %1 失败</translation>
    </message>
    <message>
        <source>write %1 failed</source>
        <translation>写入 %1 失败</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>设备导出</translation>
    </message>
    <message>
        <source>Export Device Info</source>
        <translation>导出设备信息</translation>
    </message>
    <message>
        <source>终端信息导出</source>
        <translation>终端信息导出</translation>
    </message>
    <message>
        <source>请选择需要导出的数据</source>
        <translation>请选择需要导出的数据</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>开始导出</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON 文件(*.json)</translation>
    </message>
</context>
<context>
    <name>IFaceDlg</name>
    <message>
        <source>请选择要扫描的网段</source>
        <translation>请选择要扫描的网段</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ImportInfoDlg</name>
    <message>
        <source>kub_daemon config: </source>
        <translation>kub_daemon 配置: </translation>
    </message>
    <message>
        <source>kub_daemon app: </source>
        <translation>kub_daemon 应用: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>pelzo: </translation>
    </message>
    <message>
        <source>net_manage: </source>
        <translation>网络管理: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>设备配置: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>设备导入</translation>
    </message>
    <message>
        <source>Import Device Info</source>
        <translation>导入设备信息</translation>
    </message>
    <message>
        <source>终端信息导入</source>
        <translation>终端信息导入</translation>
    </message>
    <message>
        <source>请选择需要导入的数据</source>
        <translation>请选择需要导入的数据</translation>
    </message>
    <message>
        <source>请选择需要导入文件: </source>
        <translation>请选择需要导入文件: </translation>
    </message>
    <message>
        <source>Open Json File</source>
        <translation>打开JSON文件</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Start Import</source>
        <translation>开始导入</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON 文件(*.json)</translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2</source>
        <translation>无法读取文件 %1：%2</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>文件 %1 不是导出的配置文件：%2</translation>
    </message>
    <message>
        <source>导入文件为: </source>
        <translation>导入文件为: </translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>文件 %1 中没有可以导入的配置项</translation>
    </message>
    <message>
        <source>result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>调用接口成功, 每个设备导入结果请看设备提示记录</source>
        <translation>调用接口成功, 每个设备导入结果请看设备提示记录</translation>
    </message>
</context>
<context>
    <name>KubBundle</name>
    <message>
        <source>暂不支持kub升级包</source>
        <translation>暂不支持kub升级包</translation>
    </message>
    <message>
        <source>不支持文件名后缀: </source>
        <translation>不支持文件名后缀: </translation>
    </message>
    <message>
        <source>文件不存在或损坏</source>
        <translation>文件不存在或损坏</translation>
    </message>
    <message>
        <source>该文件不是有效的升级包</source>
        <translation>该文件不是有效的升级包</translation>
    </message>
    <message>
        <source>索引文件格式错误</source>
        <translation>索引文件格式错误</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>所有终端</source>
        <translation>所有终端</translation>
    </message>
    <message>
        <source>音箱音柱</source>
        <translation>音箱音柱</translation>
    </message>
    <message>
        <source>寻呼话筒</source>
        <translation>寻呼话筒</translation>
    </message>
    <message>
        <source>按键话筒</source>
        <translation>按键话筒</translation>
    </message>
    <message>
        <source>采播终端</source>
        <translation>采播终端</translation>
    </message>
    <message>
        <source>TTS终端</source>
        <translation>TTS终端</translation>
    </message>
    <message>
        <source>呼叫终端</source>
        <translation>呼叫终端</translation>
    </message>
    <message>
        <source>广播服务</source>
        <translation>广播服务</translation>
    </message>
    <message>
        <source>报警终端</source>
        <translation>报警终端</translation>
    </message>
    <message>
        <source>TTS播报</source>
        <translation>TTS播报</translation>
    </message>
    <message>
        <source>POC终端1</source>
        <translation>POC终端1</translation>
    </message>
    <message>
        <source>POC终端2</source>
        <translation>POC终端2</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>未授权</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Play sound</source>
        <translation>播放提示音</translation>
    </message>
    <message>
        <source>Play local music</source>
        <translation>播放本地音乐</translation>
    </message>
    <message>
        <source>Apply config</source>
        <translation>应用配置</translation>
    </message>
    <message>
        <source>Revert change</source>
        <translation>撤销修改</translation>
    </message>
    <message>
        <source>Reboot device</source>
        <translation>重启设备</translation>
    </message>
    <message>
        <source>Update device</source>
        <translation>升级设备</translation>
    </message>
    <message>
        <source>Batch setting</source>
        <translation>批量设置</translation>
    </message>
    <message>
        <source>tts play</source>
        <translation>语音播报</translation>
    </message>
    <message>
        <source>Wifi conn</source>
        <translation>WiFi连接</translation>
    </message>
    <message>
        <source>Search2</source>
        <translation>网段搜索</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>设备导出</translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>设备导入</translation>
    </message>
    <message>
        <source>Printer setting</source>
        <translation>打印设置</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>keyword search</source>
        <translation>关键字搜索</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>AoIP device manager</source>
        <translation>AoIP设备管理器</translation>
    </message>
    <message>
        <source>检查文件系统</source>
        <translation>检查文件系统</translation>
    </message>
    <message>
        <source>打印设备编码,别名</source>
        <translation>打印设备编码,别名</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>设备(&amp;D)</translation>
    </message>
    <message>
        <source>"%1" is copied</source>
        <translation>“%1”已复制</translation>
    </message>
    <message>
        <source>Copy to clipboard: </source>
        <translation>复制到剪贴板：</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>设备ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC地址</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>子网掩码</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>网关</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>广播服务器</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>广播端口</translation>
    </message>
    <message>
        <source>Select the terminals in the table first</source>
        <translation>请先在表格中选择终端</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>未发现可以打印机,请检查是否安装驱动</source>
        <translation>未发现可以打印机,请检查是否安装驱动</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Excel File(*.csv)</source>
        <translation>Excel 文件(*.csv)</translation>
    </message>
    <message>
        <source>The device list could not be written to %1: %2</source>
        <translation>设备列表无法写入 %1：%2</translation>
    </message>
    <message>
        <source>The labels of %1 could not be printed on the printer %2</source>
        <translation>%1 的标签无法在打印机 %2 上打印</translation>
    </message>
</context>
<context>
    <name>MemoryFileServer</name>
    <message>
        <source>完成更新</source>
        <translation>完成更新</translation>
    </message>
</context>
<context>
    <name>PlayLocalMusicDlg</name>
    <message>
        <source>Local Music Play</source>
        <translation>本地音乐播放</translation>
    </message>
    <message>
        <source>Play local Music</source>
        <translation>播放本地音乐</translation>
    </message>
    <message>
        <source>Loop Playback: </source>
        <translation>循环播放: </translation>
    </message>
    <message>
        <source>Open music File</source>
        <translation>打开音乐文件</translation>
    </message>
    <message>
        <source>Start play</source>
        <translation>开始播放</translation>
    </message>
    <message>
        <source>Stop play</source>
        <translation>停止播放</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>请选择需要播放的音频: </source>
        <translation>请选择需要播放的音频: </translation>
    </message>
    <message>
        <source>播放文件为: </source>
        <translation>播放文件为: </translation>
    </message>
    <message>
        <source>Open Audio File</source>
        <translation>打开音频文件</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>所有文件 (*.*)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>音频播放失败, 请确认选择文件是否正确</translation>
    </message>
</context>
<context>
    <name>PrinterSettingDlg</name>
    <message>
        <source>Printer Setting</source>
        <translation>打印设置</translation>
    </message>
    <message>
        <source>dev name font size: </source>
        <translation>设备名称字号: </translation>
    </message>
    <message>
        <source>code font size: </source>
        <translation>编码字号: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
</context>
<context>
    <name>UpdateDlg</name>
    <message>
        <source>Device Update</source>
        <translation>设备升级</translation>
    </message>
    <message>
        <source>Devices To Update</source>
        <translation>待升级设备</translation>
    </message>
    <message>
        <source>Open Bundle File</source>
        <translation>打开升级包</translation>
    </message>
    <message>
        <source>Forced Start Update</source>
        <translation>强制开始升级</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation>开始升级</translation>
    </message>
    <message>
        <source>tesmo-man ip set: </source>
        <translation>tesmo-man 地址设置： </translation>
    </message>
    <message>
        <source>default ip</source>
        <translation>默认地址</translation>
    </message>
    <message>
        <source>Current Bundle Path</source>
        <translation>当前升级包路径</translation>
    </message>
    <message>
        <source>Tar Files(*.tar)</source>
        <translation>Tar 文件(*.tar)</translation>
    </message>
    <message>
        <source>KUB Files(*.kub)</source>
        <translation>KUB 文件(*.kub)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>不是有效的IPv4地址: %1</source>
        <translation>不是有效的IPv4地址: %1</translation>
    </message>
    <message>
        <source>At once:</source>
        <translation>同时升级：</translation>
    </message>
    <message>
        <source>Canary first</source>
        <translation>先试升一台</translation>
    </message>
    <message>
        <source>Retries:</source>
        <translation>重试次数：</translation>
    </message>
    <message>
        <source>Save Report</source>
        <translation>保存报告</translation>
    </message>
    <message>
        <source>Done: %1  Failed: %2  Running: %3  Waiting: %4</source>
        <translation>完成：%1  失败：%2  进行中：%3  等待：%4</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>未开始：%1</translation>
    </message>
    <message>
        <source>CSV Files(*.csv)</source>
        <translation>CSV 文件(*.csv)</translation>
    </message>
    <message>
        <source>JSON Files(*.json)</source>
        <translation>JSON 文件(*.json)</translation>
    </message>
    <message>
        <source>The report could not be written to %1: %2</source>
        <translation>报告无法写入 %1：%2</translation>
    </message>
</context>
<context>
    <name>UpdateModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>设备ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>应用版本</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP地址</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
    </message>
    <message>
        <source>已是最新版本，无需更新！</source>
        <translation>已是最新版本，无需更新！</translation>
    </message>
    <message>
        <source>设备重启中</source>
        <translation>设备重启中</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>更新完成</translation>
    </message>
</context>
<context>
    <name>UpdateRun</name>
    <message>
        <source>verifying...</source>
        <translation>正在验证...</translation>
    </message>
    <message>
        <source>%1 (tries again later)</source>
        <translation>%1（稍后重试）</translation>
    </message>
    <message>
        <source>not started: the first terminal was not updated and verified</source>
        <translation>未开始：首台终端未完成升级和验证</translation>
    </message>
</context>
<context>
    <name>UpdateVerifier</name>
    <message>
        <source>%1 still runs %2, not %3</source>
        <translation>%1 仍在运行 %2，而不是 %3</translation>
    </message>
    <message>
        <source>%1 is not listed</source>
        <translation>%1 未列出</translation>
    </message>
    <message>
        <source>no answer within %1 s after the reboot</source>
        <translation>重启后 %1 秒内没有应答</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>已验证</translation>
    </message>
</context>
<context>
    <name>cli::Cli</name>
    <message>
        <source>unknown option %1</source>
        <translation>未知选项 %1</translation>
    </message>
    <message>
        <source>option %1 takes no value</source>
        <translation>选项 %1 不带值</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>选项 %1 需要一个值</translation>
    </message>
    <message>
        <source>find terminals with a broadcast scan</source>
        <translation>通过广播扫描查找终端</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
Broadcasts a scan and lists the terminals that answer within the wait, with the values they reported, one row each.
  --keyword  keep terminals whose DEV_ID (or the COLUMN given: DEV_ID, DEV_NAME, ADDRESS) contains PATTERN; "*" matches any run
</source>
        <translation>用法：tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
广播扫描，列出在等待时间内应答的终端及其上报的值，每个终端一行。
  --keyword  只保留 DEV_ID（或给出的 COLUMN：DEV_ID、DEV_NAME、ADDRESS）包含 PATTERN 的终端；"*" 匹配任意字符串
</translation>
    </message>
    <message>
        <source>find terminals by asking every address of a range</source>
        <translation>逐个询问网段内的地址来查找终端</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli probe [CIDR | --interface NAME]
Asks every address of one range (a /24 or smaller, such as 192.168.1.0/24) for its device information over HTTP; terminals that answer are listed with DEV_ID, ADDRESS and PROTO "-". Without an argument the range of this computer's only interface is asked.
  --interface  the range of that network interface
</source>
        <translation>用法：tesmo-cli probe [CIDR | --interface NAME]
通过 HTTP 向一个网段（/24 或更小，如 192.168.1.0/24）的每个地址询问设备信息；应答的终端以 DEV_ID、ADDRESS 和 PROTO "-" 列出。不带参数时询问本机唯一接口所在的网段。
  --interface  该网络接口所在的网段
</translation>
    </message>
    <message>
        <source>send settings to terminals, or a plan from a spreadsheet</source>
        <translation>向终端发送设置，或发送表格中的计划</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli set TARGET KEY=VALUE...
       tesmo-cli set --plan FILE.csv
Sends the configuration requests the window sends when these cells are edited and "Apply config" is pressed, then waits for each terminal's answer. KEY is a column of the table that can be edited: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. A value with ";" is not sent. The columns show what the terminals confirmed.
  --plan  a CSV file (UTF-8, with or without byte-order mark): a header naming DEV_ID or HW_ADDR and the keys, then one row per terminal; empty cells are left as they are
</source>
        <translation>用法：tesmo-cli set TARGET KEY=VALUE...
      tesmo-cli set --plan FILE.csv
发送窗口在编辑这些单元格并按下“应用配置”时发送的配置请求，然后等待每个终端的应答。KEY 是表格中可编辑的列：DEV_NAME、BOOT_SOUND、PROTO、ADDRESS、NETMASK、GATEWAY、SERVER、PORT、AO_VOLUME、AI_VOLUME、WIFI_NAME、WIFI_PWD、INPUT_DB_UPPER_BOUND、OUTPUT_DB_UPPER_BOUND、REBOOT_ENABLE、REBOOT_AT。含 ";" 的值不会发送。各列显示终端确认的值。
  --plan  一个 CSV 文件（UTF-8，有无字节顺序标记均可）：表头写明 DEV_ID 或 HW_ADDR 以及各键，之后每个终端一行；空单元格保持不变
</translation>
    </message>
    <message>
        <source>reboot terminals</source>
        <translation>重启终端</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli reboot TARGET [--yes]
Asks for confirmation, then sends each terminal the reboot request.
  --yes  do not ask (needed when no one can answer on a terminal)
</source>
        <translation>用法：tesmo-cli reboot TARGET [--yes]
先请求确认，然后向每个终端发送重启请求。
  --yes  不询问（无人能在终端上回答时需要）
</translation>
    </message>
    <message>
        <source>check the file system of terminals</source>
        <translation>检查终端的文件系统</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli fscheck TARGET
Asks each terminal to check its file system; a terminal that reports a problem fails with the problem in NOTICE.
</source>
        <translation>用法：tesmo-cli fscheck TARGET
请每个终端检查其文件系统；报告问题的终端判为失败，问题写在 NOTICE 中。
</translation>
    </message>
    <message>
        <source>make terminals play their sound</source>
        <translation>让终端播放提示音</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play-sound TARGET
Sends each terminal the play-sound request, so it can be found on site.
</source>
        <translation>用法：tesmo-cli play-sound TARGET
向每个终端发送播放提示音请求，便于在现场找到它。
</translation>
    </message>
    <message>
        <source>make text-to-speech terminals read a text</source>
        <translation>让语音播报终端朗读文字</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
Sends the text to each terminal with the speech feature; the others fail with "no permission".
  --voice   xiaoyan (default) or xiaofeng
  --speed   0 to 100, default 50
  --volume  0 to 100, default 70
</source>
        <translation>用法：tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
将文字发送给每个具有语音功能的终端；其他终端以“没有权限”失败。
  --voice   xiaoyan（默认）或 xiaofeng
  --speed   0 到 100，默认 50
  --volume  0 到 100，默认 70
</translation>
    </message>
    <message>
        <source>play an audio file on terminals</source>
        <translation>在终端上播放音频文件</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play TARGET FILE [--loop]
Streams the file to the terminals through voPelzoSdk until it ends (with --loop, until interrupted with Ctrl-C). A terminal succeeds when it accepted the stream's login.
</source>
        <translation>用法：tesmo-cli play TARGET FILE [--loop]
通过 voPelzoSdk 将文件播放到各终端，直到播放结束（使用 --loop 时直到按 Ctrl-C 中断）。接受了音频流登录的终端为成功。
</translation>
    </message>
    <message>
        <source>save terminal configuration as JSON files</source>
        <translation>将终端配置保存为 JSON 文件</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli export TARGET FILE.json [--sections LIST]
Asks the terminal for its configuration and saves it as the window's export does. With several terminals, {DEV_ID} in FILE is replaced by each one's DEV_ID.
  --sections  comma-separated: daemon, net_manage, pelzo, dev_conf, gpio (default: as last chosen in the window)
</source>
        <translation>用法：tesmo-cli export TARGET FILE.json [--sections LIST]
向终端索取配置并按窗口导出的方式保存。多个终端时，FILE 中的 {DEV_ID} 替换为各终端的 DEV_ID。
  --sections  逗号分隔：daemon、net_manage、pelzo、dev_conf、gpio（默认：与窗口中上次的选择相同）
</translation>
    </message>
    <message>
        <source>send configuration from a JSON file to terminals</source>
        <translation>将 JSON 文件中的配置发送到终端</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli import TARGET FILE.json [--sections LIST]
Sends the sections of an export file to every terminal, as the window's import does.
  --sections  comma-separated: daemon_config, daemon_app, pelzo, net_manage, dev_conf, gpio_info (default: every one the file holds)
</source>
        <translation>用法：tesmo-cli import TARGET FILE.json [--sections LIST]
按窗口导入的方式，将导出文件中的各部分发送到每个终端。
  --sections  逗号分隔：daemon_config、daemon_app、pelzo、net_manage、dev_conf、gpio_info（默认：文件中的全部）
</translation>
    </message>
    <message>
        <source>update the software of terminals from a bundle</source>
        <translation>用升级包升级终端软件</translation>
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
        <translation>用法：tesmo-cli update TARGET --bundle FILE.tar [--parallel N] [--canary] [--retries K] [--report FILE] [--address IP] [--forced]
向终端提供升级包（TCP 9208 和 18835，因此窗口提供服务时不可用），按升级对话框的方式升级每个终端，并在其重启后检查是否运行新版本。
  --parallel  同时升级的终端数，1 到 64（默认 1）
  --canary    先单独升级第一个终端；其他终端在它验证通过后才开始
  --retries   失败的终端再试的次数，0 到 9（默认 0）
  --report    保存本次升级的报告：FILE 以 .json 结尾时为 JSON，否则为 CSV
  --address   终端下载所用的地址（默认：本机在终端所在网络上的地址）
  --forced    版本仅不同时也升级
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
        <translation>所有命令的选项：
  --json         输出一个 JSON 文档
  --csv          输出 CSV（RFC 4180）
  --columns K,K  表格输出中显示的列
  --wait MS      等待扫描应答和回复的时间（默认 2000）
  --type TYPE    扫描的设备类型：0 到 12（窗口的标签页）或功能名，如 aoip.x（默认：any）
  --lang LANG    zh、en 或 kr（默认：取自环境，否则为 zh）
  -c             日志写到标准错误而不是每日日志文件
  -h, --help     本帮助
TARGET 从新一次扫描中选择终端：all、DEV_ID、地址，或 COLUMN=PATTERN（"*" 匹配任意字符串）；多个用逗号分隔。
退出状态：所选终端全部成功为 0，有失败为 1（各自的 NOTICE 说明原因），用法错误为 2。
</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
The jobs of tesmo-man from a shell: finds, configures, updates and speaks to the Audio-over-IP terminals of the local network. Results go to standard output, logs and progress to standard error.
Commands:
</source>
        <translation>用法：tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
在命令行中完成 tesmo-man 的工作：查找、配置、升级本地网络上的 AoIP 终端并让其播报。结果写到标准输出，日志和进度写到标准错误。
命令：
</translation>
    </message>
    <message>
        <source>"tesmo-cli COMMAND --help" describes one command; "man tesmo-cli" all of them.
</source>
        <translation>"tesmo-cli COMMAND --help" 说明单个命令；"man tesmo-cli" 说明全部命令。
</translation>
    </message>
    <message>
        <source>Try "tesmo-cli --help".</source>
        <translation>请运行 "tesmo-cli --help" 查看帮助。</translation>
    </message>
    <message>
        <source>--lang takes zh, en or kr</source>
        <translation>--lang 可取 zh、en 或 kr</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>没有给出命令</translation>
    </message>
    <message>
        <source>%1 is no command</source>
        <translation>%1 不是命令</translation>
    </message>
    <message>
        <source>choose --json or --csv, not both</source>
        <translation>请选择 --json 或 --csv，不能同时使用</translation>
    </message>
    <message>
        <source>--wait takes milliseconds, 0 to 600000</source>
        <translation>--wait 取毫秒数，0 到 600000</translation>
    </message>
    <message>
        <source>--type takes 0 to 12 or one of: %1</source>
        <translation>--type 可取 0 到 12，或以下之一：%1</translation>
    </message>
    <message>
        <source>did not answer the scan</source>
        <translation>未应答扫描</translation>
    </message>
    <message>
        <source>%1 cannot be set while PROTO is dhcp; set PROTO=static with it</source>
        <translation>PROTO 为 dhcp 时不能设置 %1；请同时设置 PROTO=static</translation>
    </message>
    <message>
        <source>no answer within %1 ms (%2)</source>
        <translation>%1 毫秒内无应答（%2）</translation>
    </message>
    <message>
        <source>nothing to send: the terminal already has these values</source>
        <translation>无需发送：终端已是这些值</translation>
    </message>
    <message>
        <source>set --plan takes no TARGET or KEY=VALUE: the plan names both</source>
        <translation>set --plan 不带 TARGET 或 KEY=VALUE：计划中已写明两者</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB</source>
        <translation>%1 大于 %2 MiB</translation>
    </message>
    <message>
        <source>line %1: HW_ADDR %2 is not the terminal's (%3)</source>
        <translation>第 %1 行：HW_ADDR %2 与终端的不符（%3）</translation>
    </message>
    <message>
        <source>reboot asks for confirmation: add --yes when no one can answer on a terminal</source>
        <translation>重启需要确认：无人能在终端上回答时请加上 --yes</translation>
    </message>
    <message>
        <source>Reboot %1 terminal(s)? [y/N] </source>
        <translation>重启 %1 个终端？[y/N] </translation>
    </message>
    <message>
        <source>nothing was rebooted</source>
        <translation>没有重启任何终端</translation>
    </message>
    <message>
        <source>%1 needs one TARGET</source>
        <translation>%1 需要一个 TARGET</translation>
    </message>
    <message>
        <source>set needs a TARGET and at least one KEY=VALUE (or --plan FILE)</source>
        <translation>set 需要一个 TARGET 和至少一个 KEY=VALUE（或 --plan FILE）</translation>
    </message>
    <message>
        <source>%1 is not KEY=VALUE</source>
        <translation>%1 不是 KEY=VALUE 形式</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2</source>
        <translation>%1 不是可设置的列；可设置的列：%2</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 给出了两次</translation>
    </message>
    <message>
        <source>scan takes no argument: %1</source>
        <translation>scan 不带参数：%1</translation>
    </message>
    <message>
        <source>--keyword searches DEV_ID, DEV_NAME or ADDRESS, not %1</source>
        <translation>--keyword 只搜索 DEV_ID、DEV_NAME 或 ADDRESS，不能搜索 %1</translation>
    </message>
    <message>
        <source>probe takes one address range</source>
        <translation>probe 只带一个地址范围</translation>
    </message>
    <message>
        <source>give an address range or --interface, not both</source>
        <translation>请给出地址范围或 --interface，不能同时给出</translation>
    </message>
    <message>
        <source>%1 is not an IPv4 address range like 192.168.1.0/24</source>
        <translation>%1 不是 192.168.1.0/24 这样的 IPv4 地址范围</translation>
    </message>
    <message>
        <source>%1 is too large: the probe asks at most a /24 at once</source>
        <translation>%1 太大：探测一次最多询问一个 /24</translation>
    </message>
    <message>
        <source>there is no network interface %1</source>
        <translation>没有网络接口 %1</translation>
    </message>
    <message>
        <source>%1 has no IPv4 address with a prefix of 24 bits or longer</source>
        <translation>%1 没有前缀为 24 位或更长的 IPv4 地址</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address with a prefix of 24 bits or longer; give a range</source>
        <translation>本机没有前缀为 24 位或更长的 IPv4 地址；请给出地址范围</translation>
    </message>
    <message>
        <source>this computer is on several ranges (%1): give one</source>
        <translation>本机在多个网段上（%1）：请指定一个</translation>
    </message>
    <message>
        <source>probe: %1 of %2 addresses done, %3 terminals found</source>
        <translation>探测：已完成 %1/%2 个地址，找到 %3 个终端</translation>
    </message>
    <message>
        <source>%1 needs a TARGET and a FILE</source>
        <translation>%1 需要一个 TARGET 和一个 FILE</translation>
    </message>
    <message>
        <source>tts needs one TARGET</source>
        <translation>tts 需要一个 TARGET</translation>
    </message>
    <message>
        <source>tts needs --text with the words to speak</source>
        <translation>tts 需要用 --text 给出要播报的文字</translation>
    </message>
    <message>
        <source>--speed takes a number from 0 to 100</source>
        <translation>--speed 取 0 到 100 的数</translation>
    </message>
    <message>
        <source>--volume takes a number from 0 to 100</source>
        <translation>--volume 取 0 到 100 的数</translation>
    </message>
    <message>
        <source>--sections names at least one of: %1</source>
        <translation>--sections 至少要写出以下之一：%1</translation>
    </message>
    <message>
        <source>%1 is no export section; sections: %2</source>
        <translation>%1 不是可导出的部分；可导出的部分：%2</translation>
    </message>
    <message>
        <source>%1 terminals are selected: put {DEV_ID} in the file name to write one file each</source>
        <translation>选中了 %1 个终端：请在文件名中写上 {DEV_ID}，每个终端写一个文件</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>已保存</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>文件 %1 不是导出的配置文件：%2</translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>文件 %1 中没有可以导入的配置项</translation>
    </message>
    <message>
        <source>%1 holds no section %2; it holds: %3</source>
        <translation>%1 中没有 %2 部分；其中有：%3</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 不是文件</translation>
    </message>
    <message>
        <source>play: %1 s</source>
        <translation>播放：%1 秒</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>音频播放失败, 请确认选择文件是否正确</translation>
    </message>
    <message>
        <source>the terminal never answered the login</source>
        <translation>终端始终没有应答登录</translation>
    </message>
    <message>
        <source>played</source>
        <translation>已播放</translation>
    </message>
    <message>
        <source>update needs one TARGET</source>
        <translation>update 需要一个 TARGET</translation>
    </message>
    <message>
        <source>update needs --bundle FILE.tar</source>
        <translation>update 需要 --bundle FILE.tar</translation>
    </message>
    <message>
        <source>--parallel takes a number from 1 to %1</source>
        <translation>--parallel 取 1 到 %1 的数</translation>
    </message>
    <message>
        <source>--retries takes a number from 0 to %1</source>
        <translation>--retries 取 0 到 %1 的数</translation>
    </message>
    <message>
        <source>--address takes an IPv4 address: %1</source>
        <translation>--address 需要 IPv4 地址：%1</translation>
    </message>
    <message>
        <source>the folder of the report %1 does not exist</source>
        <translation>报告 %1 所在的文件夹不存在</translation>
    </message>
    <message>
        <source>the bundle %1 cannot be used: %2</source>
        <translation>升级包 %1 无法使用：%2</translation>
    </message>
    <message>
        <source>the bundle cannot be served to the terminals: %1 is in use (tesmo-man serves on these ports while it runs)</source>
        <translation>无法向终端提供升级包：%1 已被占用（tesmo-man 运行时占用这些端口）</translation>
    </message>
    <message>
        <source>the report could not be saved to %1: %2</source>
        <translation>报告无法保存到 %1：%2</translation>
    </message>
    <message>
        <source>Try "tesmo-cli %1 --help".</source>
        <translation>请运行 "tesmo-cli %1 --help" 查看帮助。</translation>
    </message>
    <message>
        <source>no terminal selected</source>
        <translation>没有选中任何终端</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>the text is not UTF-8; save the sheet as "CSV UTF-8"</source>
        <translation>文本不是 UTF-8；请将表格另存为 "CSV UTF-8"</translation>
    </message>
    <message>
        <source>the plan is empty: its first line names the columns</source>
        <translation>计划为空：第一行应写出各列名称</translation>
    </message>
    <message>
        <source>column %1 has no name</source>
        <translation>第 %1 列没有名称</translation>
    </message>
    <message>
        <source>column %1 is named twice</source>
        <translation>列 %1 出现了两次</translation>
    </message>
    <message>
        <source> (the fields seem to be separated by ";": save the sheet with commas)</source>
        <translation>（字段似乎以 ";" 分隔：请用逗号保存表格）</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2%3</source>
        <translation>%1 不是可设置的列；可设置的列：%2%3</translation>
    </message>
    <message>
        <source>the header names neither DEV_ID nor HW_ADDR</source>
        <translation>表头中既没有 DEV_ID 也没有 HW_ADDR</translation>
    </message>
    <message>
        <source>more cells than the header has columns</source>
        <translation>单元格比表头的列多</translation>
    </message>
    <message>
        <source>the row names no terminal (DEV_ID or HW_ADDR)</source>
        <translation>该行没有指明终端（DEV_ID 或 HW_ADDR）</translation>
    </message>
    <message>
        <source>%1 was already planned on line %2</source>
        <translation>%1 已在第 %2 行计划过</translation>
    </message>
    <message>
        <source>the plan names no terminal</source>
        <translation>计划中没有任何终端</translation>
    </message>
    <message>
        <source>the target "%1" has an empty part</source>
        <translation>目标 "%1" 中有空的部分</translation>
    </message>
    <message>
        <source>the target "%1" names no column of the table: %2</source>
        <translation>目标 "%1" 写的不是表格的列：%2</translation>
    </message>
</context>
<context>
    <name>tesmo::Startup</name>
    <message>
        <source>Print version</source>
        <translation>打印版本</translation>
    </message>
    <message>
        <source>Enable console log</source>
        <translation>启用控制台日志</translation>
    </message>
</context>
</TS>