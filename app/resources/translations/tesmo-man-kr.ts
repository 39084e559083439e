<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ko_KR">
<context>
    <name>BundleModel</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>VERSION</source>
        <translation>버전</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>크기</translation>
    </message>
    <message>
        <source>MD5</source>
        <translation>MD5</translation>
    </message>
    <message>
        <source>DESC</source>
        <translation>설명</translation>
    </message>
</context>
<context>
    <name>DeviceBatchSetDlg</name>
    <message>
        <source>No address left for this terminal (addresses end at .253); its other settings were sent</source>
        <translation>이 단말에 남은 주소가 없습니다(주소는 .253까지). 다른 설정은 보냈습니다</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>장치 설정</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>장치 정보</translation>
    </message>
    <message>
        <source>batch setting device</source>
        <translation>일괄 설정 장치</translation>
    </message>
    <message>
        <source>Press ctrl + left mouse button to select multiple items</source>
        <translation>Ctrl 키를 누른 채 클릭하면 여러 항목을 선택할 수 있습니다</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>Start Set</source>
        <translation>설정 시작</translation>
    </message>
    <message>
        <source>The fields currently updated are</source>
        <translation>현재 설정할 항목</translation>
    </message>
</context>
<context>
    <name>DeviceConfigurator</name>
    <message>
        <source>Not sent: the request does not fit a datagram</source>
        <translation>보내지 않음: 요청이 데이터그램에 맞지 않습니다</translation>
    </message>
    <message>
        <source>Network config request is sent</source>
        <translation>네트워크 설정 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>App config request is sent</source>
        <translation>앱 설정 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>Volume config request is sent</source>
        <translation>볼륨 설정 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>request is sent</source>
        <translation>요청을 보냈습니다</translation>
    </message>
    <message>
        <source>wifi config request is sent</source>
        <translation>Wi-Fi 설정 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>dev reboot config request is sent</source>
        <translation>재부팅 예약 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>DBUpperBound config request is sent</source>
        <translation>레벨 상한 설정 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>Play sound request is sent</source>
        <translation>소리 재생 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Are you sure to reboot the selected deivce?</source>
        <translation>선택한 장치를 재부팅하시겠습니까?</translation>
    </message>
    <message>
        <source>Reboot request is sent</source>
        <translation>재부팅 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>check filesystem status request is sent</source>
        <translation>파일 시스템 검사 요청을 보냈습니다</translation>
    </message>
    <message>
        <source>result</source>
        <translation>결과</translation>
    </message>
    <message>
        <source>文件系统正常</source>
        <translation>파일 시스템 정상</translation>
    </message>
    <message>
        <source>Not sent: a value contains ';'</source>
        <translation>보내지 않음: 값에 ';'가 있습니다</translation>
    </message>
</context>
<context>
    <name>DeviceDiscovery</name>
    <message>
        <source>%1 devices</source>
        <translation>장치 %1대</translation>
    </message>
</context>
<context>
    <name>DeviceSelectionModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>장치 ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>장치 이름</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>방송 서버</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>방송 포트</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>입력 볼륨</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>출력 볼륨</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>입력 레벨 상한</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>출력 레벨 상한</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>예약 재부팅</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>재부팅 시각</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(비어 있음)</translation>
    </message>
</context>
<context>
    <name>DeviceSetModel</name>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>방송 서버</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>방송 포트</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>입력 볼륨</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>출력 볼륨</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>입력 레벨 상한</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>출력 레벨 상한</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>예약 재부팅</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>주소 방식</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP 주소</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>서브넷 마스크</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>게이트웨이</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_NAME</source>
        <translation>설정 항목</translation>
    </message>
    <message>
        <source>UPDATE_COLUMN_VALUE</source>
        <translation>설정 값</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(비어 있음)</translation>
    </message>
</context>
<context>
    <name>DeviceTtsPlayDlg</name>
    <message>
        <source>xiaoyan</source>
        <translation>샤오옌</translation>
    </message>
    <message>
        <source>xiaofeng</source>
        <translation>샤오펑</translation>
    </message>
    <message>
        <source>Devices Setting</source>
        <translation>장치 설정</translation>
    </message>
    <message>
        <source>Devices Info</source>
        <translation>장치 정보</translation>
    </message>
    <message>
        <source>tts播报</source>
        <translation>음성 방송</translation>
    </message>
    <message>
        <source>请输入要播放的文字</source>
        <translation>재생할 텍스트를 입력하세요</translation>
    </message>
    <message>
        <source>volume: </source>
        <translation>볼륨: </translation>
    </message>
    <message>
        <source>speed: </source>
        <translation>속도: </translation>
    </message>
    <message>
        <source>vcn: </source>
        <translation>음성: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>Start Play</source>
        <translation>방송 시작</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>권한 없음</translation>
    </message>
    <message>
        <source>send play tts success</source>
        <translation>음성 방송 요청을 보냈습니다</translation>
    </message>
</context>
<context>
    <name>DeviceUpdater</name>
    <message>
        <source>网络超时</source>
        <translation>네트워크 시간 초과</translation>
    </message>
    <message>
        <source>终端与本机不在一个局域网，不能升级</source>
        <translation>단말이 이 컴퓨터와 같은 LAN에 있지 않아 업데이트할 수 없습니다</translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation>로그인 중...</translation>
    </message>
    <message>
        <source>读取配置...</source>
        <translation>설정 읽는 중...</translation>
    </message>
    <message>
        <source>设置更新源...</source>
        <translation>업데이트 소스 설정 중...</translation>
    </message>
    <message>
        <source>检查更新...</source>
        <translation>업데이트 확인 중...</translation>
    </message>
    <message>
        <source>正在下载...</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>下载停滞：%1 秒内没有进展</source>
        <translation>다운로드 정체: %1초 동안 진행 없음</translation>
    </message>
    <message>
        <source>正在下载... %1%</source>
        <translation>다운로드 중... %1%</translation>
    </message>
    <message>
        <source>等待终端重启</source>
        <translation>단말 재부팅 대기 중</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>업데이트 완료</translation>
    </message>
</context>
<context>
    <name>DevicesModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>장치 ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC 주소</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>일련번호</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>장치 이름</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>앱 버전</translation>
    </message>
    <message>
        <source>PELZO版本</source>
        <translation>Pelzo 버전</translation>
    </message>
    <message>
        <source>ICCID</source>
        <translation>ICCID</translation>
    </message>
    <message>
        <source>BOOT_SOUND</source>
        <translation>부팅 사운드</translation>
    </message>
    <message>
        <source>PROTO</source>
        <translation>주소 방식</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP 주소</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>서브넷 마스크</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>게이트웨이</translation>
    </message>
    <message>
        <source>SERVER</source>
        <translation>서버</translation>
    </message>
    <message>
        <source>PORT</source>
        <translation>포트</translation>
    </message>
    <message>
        <source>AO_VOLUME</source>
        <translation>출력 볼륨</translation>
    </message>
    <message>
        <source>AI_VOLUME</source>
        <translation>입력 볼륨</translation>
    </message>
    <message>
        <source>WIFI_NAME</source>
        <translation>Wi-Fi 이름</translation>
    </message>
    <message>
        <source>WIFI_PWD</source>
        <translation>Wi-Fi 비밀번호</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>INPUT_DB_UPPER_BOUND</source>
        <translation>입력 레벨 상한</translation>
    </message>
    <message>
        <source>OUTPUT_DB_UPPER_BOUND</source>
        <translation>출력 레벨 상한</translation>
    </message>
    <message>
        <source>REBOOT_ENABLE</source>
        <translation>예약 재부팅</translation>
    </message>
    <message>
        <source>REBOOT_AT</source>
        <translation>재부팅 시각</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(비어 있음)</translation>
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
        <translation>네트워크 관리: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>Pelzo: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>장치 설정: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>open %1 failed</source>
        <translation>%1 열기 실패</translation>
    </message>
    <message>
        <source>write %1 failed</source>
        <translation>%1 쓰기 실패</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>장치 내보내기</translation>
    </message>
    <message>
        <source>Export Device Info</source>
        <translation>장치 정보 내보내기</translation>
    </message>
    <message>
        <source>终端信息导出</source>
        <translation>단말 정보 내보내기</translation>
    </message>
    <message>
        <source>请选择需要导出的数据</source>
        <translation>내보낼 데이터를 선택하세요</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>내보내기 시작</translation>
    </message>
    <message>
        <source>save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON 파일(*.json)</translation>
    </message>
</context>
<context>
    <name>IFaceDlg</name>
    <message>
        <source>请选择要扫描的网段</source>
        <translation>검색할 네트워크 대역을 선택하세요</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>ImportInfoDlg</name>
    <message>
        <source>kub_daemon config: </source>
        <translation>kub_daemon 설정: </translation>
    </message>
    <message>
        <source>kub_daemon app: </source>
        <translation>kub_daemon 앱: </translation>
    </message>
    <message>
        <source>pelzo: </source>
        <translation>Pelzo: </translation>
    </message>
    <message>
        <source>net_manage: </source>
        <translation>네트워크 관리: </translation>
    </message>
    <message>
        <source>dev_conf: </source>
        <translation>장치 설정: </translation>
    </message>
    <message>
        <source>gpio: </source>
        <translation>GPIO: </translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>장치 가져오기</translation>
    </message>
    <message>
        <source>Import Device Info</source>
        <translation>장치 정보 가져오기</translation>
    </message>
    <message>
        <source>终端信息导入</source>
        <translation>단말 정보 가져오기</translation>
    </message>
    <message>
        <source>请选择需要导入的数据</source>
        <translation>가져올 데이터를 선택하세요</translation>
    </message>
    <message>
        <source>请选择需要导入文件: </source>
        <translation>가져올 파일을 선택하세요: </translation>
    </message>
    <message>
        <source>Open Json File</source>
        <translation>JSON 파일 열기</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>Start Import</source>
        <translation>가져오기 시작</translation>
    </message>
    <message>
        <source>error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>JSON file(*.json)</source>
        <translation>JSON 파일(*.json)</translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2</source>
        <translation>파일 %1을(를) 읽을 수 없습니다: %2</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>파일 %1은(는) 내보낸 설정 파일이 아닙니다: %2</translation>
    </message>
    <message>
        <source>导入文件为: </source>
        <translation>가져올 파일: </translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>파일 %1에 가져올 수 있는 설정 항목이 없습니다</translation>
    </message>
    <message>
        <source>result</source>
        <translation>결과</translation>
    </message>
    <message>
        <source>调用接口成功, 每个设备导入结果请看设备提示记录</source>
        <translation>인터페이스를 호출했습니다. 장치별 가져오기 결과는 알림 기록을 확인하세요.</translation>
    </message>
</context>
<context>
    <name>KubBundle</name>
    <message>
        <source>暂不支持kub升级包</source>
        <translation>KUB 업데이트 패키지는 아직 지원되지 않습니다</translation>
    </message>
    <message>
        <source>不支持文件名后缀: </source>
        <translation>지원되지 않는 파일 확장자: </translation>
    </message>
    <message>
        <source>文件不存在或损坏</source>
        <translation>파일이 없거나 손상되었습니다</translation>
    </message>
    <message>
        <source>该文件不是有效的升级包</source>
        <translation>유효한 업데이트 패키지가 아닙니다</translation>
    </message>
    <message>
        <source>索引文件格式错误</source>
        <translation>번들 색인 형식이 잘못되었습니다</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>所有终端</source>
        <translation>모든 단말</translation>
    </message>
    <message>
        <source>音箱音柱</source>
        <translation>스피커</translation>
    </message>
    <message>
        <source>寻呼话筒</source>
        <translation>페이징 마이크</translation>
    </message>
    <message>
        <source>按键话筒</source>
        <translation>키패드 마이크</translation>
    </message>
    <message>
        <source>采播终端</source>
        <translation>수음 방송 단말</translation>
    </message>
    <message>
        <source>TTS终端</source>
        <translation>TTS 단말</translation>
    </message>
    <message>
        <source>呼叫终端</source>
        <translation>호출 단말</translation>
    </message>
    <message>
        <source>广播服务</source>
        <translation>방송 서비스</translation>
    </message>
    <message>
        <source>报警终端</source>
        <translation>경보 단말</translation>
    </message>
    <message>
        <source>TTS播报</source>
        <translation>TTS 방송</translation>
    </message>
    <message>
        <source>POC终端1</source>
        <translation>POC 단말 1</translation>
    </message>
    <message>
        <source>POC终端2</source>
        <translation>POC 단말 2</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>미인증</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>검색</translation>
    </message>
    <message>
        <source>Play sound</source>
        <translation>소리 재생</translation>
    </message>
    <message>
        <source>Play local music</source>
        <translation>로컬 음악 재생</translation>
    </message>
    <message>
        <source>Apply config</source>
        <translation>설정 적용</translation>
    </message>
    <message>
        <source>Revert change</source>
        <translation>변경 취소</translation>
    </message>
    <message>
        <source>Reboot device</source>
        <translation>장치 재부팅</translation>
    </message>
    <message>
        <source>Update device</source>
        <translation>장치 업데이트</translation>
    </message>
    <message>
        <source>Batch setting</source>
        <translation>일괄 설정</translation>
    </message>
    <message>
        <source>tts play</source>
        <translation>TTS 재생</translation>
    </message>
    <message>
        <source>Wifi conn</source>
        <translation>Wi-Fi 연결</translation>
    </message>
    <message>
        <source>Search2</source>
        <translation>대역 검색</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>Device Export</source>
        <translation>장치 내보내기</translation>
    </message>
    <message>
        <source>Device Import</source>
        <translation>장치 가져오기</translation>
    </message>
    <message>
        <source>Printer setting</source>
        <translation>프린터 설정</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>keyword search</source>
        <translation>키워드 검색</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>준비</translation>
    </message>
    <message>
        <source>AoIP device manager</source>
        <translation>AoIP 장치 관리자</translation>
    </message>
    <message>
        <source>检查文件系统</source>
        <translation>파일 시스템 검사</translation>
    </message>
    <message>
        <source>打印设备编码,别名</source>
        <translation>장치 코드 및 이름 인쇄</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>장치(&amp;D)</translation>
    </message>
    <message>
        <source>"%1" is copied</source>
        <translation>"%1" 복사됨</translation>
    </message>
    <message>
        <source>Copy to clipboard: </source>
        <translation>클립보드에 복사: </translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>장치 ID</translation>
    </message>
    <message>
        <source>HW_ADDR</source>
        <translation>MAC 주소</translation>
    </message>
    <message>
        <source>DEV_SERIAL</source>
        <translation>일련번호</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>장치 이름</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP 주소</translation>
    </message>
    <message>
        <source>NETMASK</source>
        <translation>서브넷 마스크</translation>
    </message>
    <message>
        <source>GATEWAY</source>
        <translation>게이트웨이</translation>
    </message>
    <message>
        <source>BROADCAST_SERVER</source>
        <translation>방송 서버</translation>
    </message>
    <message>
        <source>BROADCAST_PORT</source>
        <translation>방송 포트</translation>
    </message>
    <message>
        <source>Select the terminals in the table first</source>
        <translation>먼저 표에서 단말을 선택하세요</translation>
    </message>
    <message>
        <source>error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>未发现可以打印机,请检查是否安装驱动</source>
        <translation>프린터를 찾을 수 없습니다. 드라이버가 설치되어 있는지 확인하세요.</translation>
    </message>
    <message>
        <source>save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Excel File(*.csv)</source>
        <translation>Excel 파일(*.csv)</translation>
    </message>
    <message>
        <source>The device list could not be written to %1: %2</source>
        <translation>장치 목록을 %1에 쓸 수 없습니다: %2</translation>
    </message>
    <message>
        <source>The labels of %1 could not be printed on the printer %2</source>
        <translation>%1의 라벨을 프린터 %2에서 인쇄할 수 없습니다</translation>
    </message>
</context>
<context>
    <name>MemoryFileServer</name>
    <message>
        <source>完成更新</source>
        <translation>업데이트 완료</translation>
    </message>
</context>
<context>
    <name>PlayLocalMusicDlg</name>
    <message>
        <source>Local Music Play</source>
        <translation>로컬 음악 재생</translation>
    </message>
    <message>
        <source>Play local Music</source>
        <translation>로컬 음악 재생</translation>
    </message>
    <message>
        <source>Loop Playback: </source>
        <translation>반복 재생: </translation>
    </message>
    <message>
        <source>Open music File</source>
        <translation>음악 파일 열기</translation>
    </message>
    <message>
        <source>Start play</source>
        <translation>재생 시작</translation>
    </message>
    <message>
        <source>Stop play</source>
        <translation>재생 중지</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>请选择需要播放的音频: </source>
        <translation>재생할 오디오를 선택하세요: </translation>
    </message>
    <message>
        <source>播放文件为: </source>
        <translation>재생 파일: </translation>
    </message>
    <message>
        <source>Open Audio File</source>
        <translation>오디오 파일 열기</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>모든 파일 (*.*)</translation>
    </message>
    <message>
        <source>error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>오디오를 재생하지 못했습니다. 선택한 파일이 올바른지 확인하세요.</translation>
    </message>
</context>
<context>
    <name>PrinterSettingDlg</name>
    <message>
        <source>Printer Setting</source>
        <translation>프린터 설정</translation>
    </message>
    <message>
        <source>dev name font size: </source>
        <translation>장치 이름 글꼴 크기: </translation>
    </message>
    <message>
        <source>code font size: </source>
        <translation>코드 글꼴 크기: </translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
</context>
<context>
    <name>UpdateDlg</name>
    <message>
        <source>Device Update</source>
        <translation>장치 업데이트</translation>
    </message>
    <message>
        <source>Devices To Update</source>
        <translation>업데이트할 장치</translation>
    </message>
    <message>
        <source>Open Bundle File</source>
        <translation>번들 파일 열기</translation>
    </message>
    <message>
        <source>Forced Start Update</source>
        <translation>강제 업데이트 시작</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>창 닫기</translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation>업데이트 시작</translation>
    </message>
    <message>
        <source>tesmo-man ip set: </source>
        <translation>tesmo-man IP 설정: </translation>
    </message>
    <message>
        <source>default ip</source>
        <translation>기본 IP</translation>
    </message>
    <message>
        <source>Current Bundle Path</source>
        <translation>현재 번들 경로</translation>
    </message>
    <message>
        <source>Tar Files(*.tar)</source>
        <translation>Tar 파일(*.tar)</translation>
    </message>
    <message>
        <source>KUB Files(*.kub)</source>
        <translation>KUB 파일(*.kub)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>不是有效的IPv4地址: %1</source>
        <translation>올바른 IPv4 주소가 아닙니다: %1</translation>
    </message>
    <message>
        <source>At once:</source>
        <translation>동시 업데이트:</translation>
    </message>
    <message>
        <source>Canary first</source>
        <translation>먼저 한 대 시험</translation>
    </message>
    <message>
        <source>Retries:</source>
        <translation>재시도:</translation>
    </message>
    <message>
        <source>Save Report</source>
        <translation>보고서 저장</translation>
    </message>
    <message>
        <source>Done: %1  Failed: %2  Running: %3  Waiting: %4</source>
        <translation>완료: %1  실패: %2  진행 중: %3  대기: %4</translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation>시작 안 함: %1</translation>
    </message>
    <message>
        <source>CSV Files(*.csv)</source>
        <translation>CSV 파일(*.csv)</translation>
    </message>
    <message>
        <source>JSON Files(*.json)</source>
        <translation>JSON 파일(*.json)</translation>
    </message>
    <message>
        <source>The report could not be written to %1: %2</source>
        <translation>보고서를 %1에 쓸 수 없습니다: %2</translation>
    </message>
</context>
<context>
    <name>UpdateModel</name>
    <message>
        <source>ROW_NUM</source>
        <translation>번호</translation>
    </message>
    <message>
        <source>DEV_ID</source>
        <translation>장치 ID</translation>
    </message>
    <message>
        <source>DEV_NAME</source>
        <translation>장치 이름</translation>
    </message>
    <message>
        <source>AV</source>
        <translation>앱 버전</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>IP 주소</translation>
    </message>
    <message>
        <source>TIME</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>NOTICE</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(비어 있음)</translation>
    </message>
    <message>
        <source>已是最新版本，无需更新！</source>
        <translation>이미 최신 버전이므로 업데이트할 필요가 없습니다!</translation>
    </message>
    <message>
        <source>设备重启中</source>
        <translation>장치 재부팅 중</translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>업데이트 완료</translation>
    </message>
</context>
<context>
    <name>UpdateRun</name>
    <message>
        <source>verifying...</source>
        <translation>검증 중...</translation>
    </message>
    <message>
        <source>%1 (tries again later)</source>
        <translation>%1 (나중에 다시 시도)</translation>
    </message>
    <message>
        <source>not started: the first terminal was not updated and verified</source>
        <translation>시작하지 않음: 첫 단말의 업데이트와 검증이 끝나지 않았습니다</translation>
    </message>
</context>
<context>
    <name>UpdateVerifier</name>
    <message>
        <source>%1 still runs %2, not %3</source>
        <translation>%1이(가) 여전히 %2입니다(%3이어야 함)</translation>
    </message>
    <message>
        <source>%1 is not listed</source>
        <translation>%1이(가) 목록에 없습니다</translation>
    </message>
    <message>
        <source>no answer within %1 s after the reboot</source>
        <translation>재부팅 후 %1초 안에 응답이 없습니다</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>검증됨</translation>
    </message>
</context>
<context>
    <name>cli::Cli</name>
    <message>
        <source>unknown option %1</source>
        <translation>알 수 없는 옵션 %1</translation>
    </message>
    <message>
        <source>option %1 takes no value</source>
        <translation>옵션 %1에는 값이 없습니다</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>옵션 %1에는 값이 필요합니다</translation>
    </message>
    <message>
        <source>find terminals with a broadcast scan</source>
        <translation>브로드캐스트 검색으로 단말 찾기</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
Broadcasts a scan and lists the terminals that answer within the wait, with the values they reported, one row each.
  --keyword  keep terminals whose DEV_ID (or the COLUMN given: DEV_ID, DEV_NAME, ADDRESS) contains PATTERN; "*" matches any run
</source>
        <translation>사용법: tesmo-cli scan [--type TYPE] [--keyword [COLUMN=]PATTERN] [--wait MS]
검색을 브로드캐스트하고 대기 시간 안에 응답한 단말을 보고한 값과 함께 한 줄씩 나열합니다.
  --keyword  DEV_ID(또는 주어진 COLUMN: DEV_ID, DEV_NAME, ADDRESS)에 PATTERN이 들어 있는 단말만 남깁니다. "*"는 임의의 문자열과 맞습니다
</translation>
    </message>
    <message>
        <source>find terminals by asking every address of a range</source>
        <translation>범위의 모든 주소에 물어 단말 찾기</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli probe [CIDR | --interface NAME]
Asks every address of one range (a /24 or smaller, such as 192.168.1.0/24) for its device information over HTTP; terminals that answer are listed with DEV_ID, ADDRESS and PROTO "-". Without an argument the range of this computer's only interface is asked.
  --interface  the range of that network interface
</source>
        <translation>사용법: tesmo-cli probe [CIDR | --interface NAME]
한 범위(192.168.1.0/24처럼 /24 이하)의 모든 주소에 HTTP로 장치 정보를 묻습니다. 응답한 단말은 DEV_ID, ADDRESS, PROTO "-"로 나열됩니다. 인수가 없으면 이 컴퓨터의 유일한 인터페이스 범위를 묻습니다.
  --interface  그 네트워크 인터페이스의 범위
</translation>
    </message>
    <message>
        <source>send settings to terminals, or a plan from a spreadsheet</source>
        <translation>단말에 설정 보내기 또는 스프레드시트의 계획 보내기</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli set TARGET KEY=VALUE...
       tesmo-cli set --plan FILE.csv
Sends the configuration requests the window sends when these cells are edited and "Apply config" is pressed, then waits for each terminal's answer. KEY is a column of the table that can be edited: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. A value with ";" is not sent. The columns show what the terminals confirmed.
  --plan  a CSV file (UTF-8, with or without byte-order mark): a header naming DEV_ID or HW_ADDR and the keys, then one row per terminal; empty cells are left as they are
</source>
        <translation>사용법: tesmo-cli set TARGET KEY=VALUE...
       tesmo-cli set --plan FILE.csv
창에서 이 셀을 편집하고 "설정 적용"을 누를 때 보내는 설정 요청을 보내고 단말마다 응답을 기다립니다. KEY는 표에서 편집할 수 있는 열입니다: DEV_NAME, BOOT_SOUND, PROTO, ADDRESS, NETMASK, GATEWAY, SERVER, PORT, AO_VOLUME, AI_VOLUME, WIFI_NAME, WIFI_PWD, INPUT_DB_UPPER_BOUND, OUTPUT_DB_UPPER_BOUND, REBOOT_ENABLE, REBOOT_AT. ";"가 들어간 값은 보내지 않습니다. 열에는 단말이 확인한 값이 나옵니다.
  --plan  CSV 파일(UTF-8, 바이트 순서 표시는 있어도 없어도 됨): 머리글에 DEV_ID 또는 HW_ADDR과 키를 쓰고, 이어서 단말마다 한 행. 빈 셀은 그대로 둡니다
</translation>
    </message>
    <message>
        <source>reboot terminals</source>
        <translation>단말 재시작</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli reboot TARGET [--yes]
Asks for confirmation, then sends each terminal the reboot request.
  --yes  do not ask (needed when no one can answer on a terminal)
</source>
        <translation>사용법: tesmo-cli reboot TARGET [--yes]
확인을 받은 뒤 단말마다 재시작 요청을 보냅니다.
  --yes  묻지 않습니다(터미널에서 답할 사람이 없을 때 필요)
</translation>
    </message>
    <message>
        <source>check the file system of terminals</source>
        <translation>단말의 파일 시스템 검사</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli fscheck TARGET
Asks each terminal to check its file system; a terminal that reports a problem fails with the problem in NOTICE.
</source>
        <translation>사용법: tesmo-cli fscheck TARGET
단말마다 파일 시스템을 검사하게 합니다. 문제를 보고한 단말은 실패이며 문제는 NOTICE에 나옵니다.
</translation>
    </message>
    <message>
        <source>make terminals play their sound</source>
        <translation>단말에서 소리 재생</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play-sound TARGET
Sends each terminal the play-sound request, so it can be found on site.
</source>
        <translation>사용법: tesmo-cli play-sound TARGET
현장에서 찾을 수 있도록 단말마다 소리 재생 요청을 보냅니다.
</translation>
    </message>
    <message>
        <source>make text-to-speech terminals read a text</source>
        <translation>음성 안내 단말이 텍스트를 읽게 하기</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
Sends the text to each terminal with the speech feature; the others fail with "no permission".
  --voice   xiaoyan (default) or xiaofeng
  --speed   0 to 100, default 50
  --volume  0 to 100, default 70
</source>
        <translation>사용법: tesmo-cli tts TARGET --text TEXT [--voice NAME] [--speed N] [--volume N]
음성 기능이 있는 단말마다 텍스트를 보냅니다. 나머지는 "권한 없음"으로 실패합니다.
  --voice   xiaoyan(기본) 또는 xiaofeng
  --speed   0~100, 기본 50
  --volume  0~100, 기본 70
</translation>
    </message>
    <message>
        <source>play an audio file on terminals</source>
        <translation>단말에서 오디오 파일 재생</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli play TARGET FILE [--loop]
Streams the file to the terminals through voPelzoSdk until it ends (with --loop, until interrupted with Ctrl-C). A terminal succeeds when it accepted the stream's login.
</source>
        <translation>사용법: tesmo-cli play TARGET FILE [--loop]
voPelzoSdk로 파일이 끝날 때까지 단말에 스트리밍합니다(--loop이면 Ctrl-C로 멈출 때까지). 스트림 로그인을 받아들인 단말이 성공입니다.
</translation>
    </message>
    <message>
        <source>save terminal configuration as JSON files</source>
        <translation>단말 설정을 JSON 파일로 저장</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli export TARGET FILE.json [--sections LIST]
Asks the terminal for its configuration and saves it as the window's export does. With several terminals, {DEV_ID} in FILE is replaced by each one's DEV_ID.
  --sections  comma-separated: daemon, net_manage, pelzo, dev_conf, gpio (default: as last chosen in the window)
</source>
        <translation>사용법: tesmo-cli export TARGET FILE.json [--sections LIST]
단말에 설정을 요청해 창의 내보내기와 같이 저장합니다. 단말이 여럿이면 FILE의 {DEV_ID}가 각 단말의 DEV_ID로 바뀝니다.
  --sections  쉼표로 구분: daemon, net_manage, pelzo, dev_conf, gpio(기본: 창에서 마지막으로 고른 대로)
</translation>
    </message>
    <message>
        <source>send configuration from a JSON file to terminals</source>
        <translation>JSON 파일의 설정을 단말에 보내기</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli import TARGET FILE.json [--sections LIST]
Sends the sections of an export file to every terminal, as the window's import does.
  --sections  comma-separated: daemon_config, daemon_app, pelzo, net_manage, dev_conf, gpio_info (default: every one the file holds)
</source>
        <translation>사용법: tesmo-cli import TARGET FILE.json [--sections LIST]
창의 가져오기와 같이 내보낸 파일의 항목을 모든 단말에 보냅니다.
  --sections  쉼표로 구분: daemon_config, daemon_app, pelzo, net_manage, dev_conf, gpio_info(기본: 파일에 있는 전부)
</translation>
    </message>
    <message>
        <source>update the software of terminals from a bundle</source>
        <translation>업데이트 번들로 단말 소프트웨어 업데이트</translation>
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
        <translation>사용법: tesmo-cli update TARGET --bundle FILE.tar [--parallel N] [--canary] [--retries K] [--report FILE] [--address IP] [--forced]
단말에 번들을 제공하고(TCP 9208과 18835, 그래서 창이 제공하는 동안에는 안 됨) 업데이트 대화 상자처럼 단말마다 업데이트한 뒤, 재시작 후 새 버전을 실행하는지 확인합니다.
  --parallel  동시에 업데이트할 단말 수, 1~64(기본 1)
  --canary    첫 단말을 먼저 혼자 업데이트하고, 나머지는 그것이 확인된 뒤에 합니다
  --retries   실패한 단말을 다시 시도하는 횟수, 0~9(기본 0)
  --report    실행 보고서 저장: FILE이 .json으로 끝나면 JSON, 아니면 CSV
  --address   단말이 내려받을 주소(기본: 단말 네트워크에 있는 이 컴퓨터의 주소)
  --forced    버전이 다르기만 해도 업데이트합니다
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
        <translation>모든 명령의 옵션:
  --json         JSON 문서 하나를 출력
  --csv          CSV(RFC 4180)를 출력
  --columns K,K  읽기 쉬운 표에 보일 열
  --wait MS      검색 응답과 회신을 기다리는 시간(기본 2000)
  --type TYPE    검색할 장치 유형: 0~12(창의 탭) 또는 aoip.x 같은 기능(기본: any)
  --lang LANG    zh, en 또는 kr(기본: 환경에서, 없으면 zh)
  -c             로그를 일별 로그 파일 대신 표준 오류로
  -h, --help     이 도움말
TARGET은 새 검색에서 단말을 고릅니다: all, DEV_ID, 주소 또는 COLUMN=PATTERN("*"는 임의의 문자열). 여럿은 쉼표로 구분합니다.
종료 상태: 선택한 단말이 모두 성공하면 0, 일부가 실패하면 1(각각 NOTICE에 이유), 사용법 오류는 2.
</translation>
    </message>
    <message>
        <source>Usage: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
The jobs of tesmo-man from a shell: finds, configures, updates and speaks to the Audio-over-IP terminals of the local network. Results go to standard output, logs and progress to standard error.
Commands:
</source>
        <translation>사용법: tesmo-cli [OPTIONS] COMMAND [ARGUMENTS]
셸에서 하는 tesmo-man의 일: 로컬 네트워크의 AoIP 단말을 찾고, 설정하고, 업데이트하고, 말하게 합니다. 결과는 표준 출력으로, 로그와 진행 상황은 표준 오류로 갑니다.
명령:
</translation>
    </message>
    <message>
        <source>"tesmo-cli COMMAND --help" describes one command; "man tesmo-cli" all of them.
</source>
        <translation>"tesmo-cli COMMAND --help"는 명령 하나를, "man tesmo-cli"는 전부를 설명합니다.
</translation>
    </message>
    <message>
        <source>Try "tesmo-cli --help".</source>
        <translation>"tesmo-cli --help"를 실행해 보세요.</translation>
    </message>
    <message>
        <source>--lang takes zh, en or kr</source>
        <translation>--lang에는 zh, en 또는 kr을 쓰세요</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>명령이 없습니다</translation>
    </message>
    <message>
        <source>%1 is no command</source>
        <translation>%1은(는) 명령이 아닙니다</translation>
    </message>
    <message>
        <source>choose --json or --csv, not both</source>
        <translation>--json 또는 --csv 중 하나만 쓰세요</translation>
    </message>
    <message>
        <source>--wait takes milliseconds, 0 to 600000</source>
        <translation>--wait에는 밀리초(0~600000)를 쓰세요</translation>
    </message>
    <message>
        <source>--type takes 0 to 12 or one of: %1</source>
        <translation>--type에는 0~12 또는 다음 중 하나를 쓰세요: %1</translation>
    </message>
    <message>
        <source>did not answer the scan</source>
        <translation>검색에 응답하지 않았습니다</translation>
    </message>
    <message>
        <source>%1 cannot be set while PROTO is dhcp; set PROTO=static with it</source>
        <translation>PROTO가 dhcp인 동안에는 %1을(를) 설정할 수 없습니다. PROTO=static을 함께 설정하세요</translation>
    </message>
    <message>
        <source>no answer within %1 ms (%2)</source>
        <translation>%1ms 안에 응답이 없습니다(%2)</translation>
    </message>
    <message>
        <source>nothing to send: the terminal already has these values</source>
        <translation>보낼 것이 없습니다: 단말이 이미 이 값을 가지고 있습니다</translation>
    </message>
    <message>
        <source>set --plan takes no TARGET or KEY=VALUE: the plan names both</source>
        <translation>set --plan에는 TARGET이나 KEY=VALUE를 쓰지 않습니다: 계획에 둘 다 있습니다</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1을(를) 읽을 수 없습니다: %2</translation>
    </message>
    <message>
        <source>%1 is larger than %2 MiB</source>
        <translation>%1이(가) %2MiB보다 큽니다</translation>
    </message>
    <message>
        <source>line %1: HW_ADDR %2 is not the terminal's (%3)</source>
        <translation>%1번째 줄: HW_ADDR %2은(는) 단말의 것(%3)이 아닙니다</translation>
    </message>
    <message>
        <source>reboot asks for confirmation: add --yes when no one can answer on a terminal</source>
        <translation>재시작은 확인이 필요합니다: 터미널에서 답할 사람이 없으면 --yes를 붙이세요</translation>
    </message>
    <message>
        <source>Reboot %1 terminal(s)? [y/N] </source>
        <translation>단말 %1대를 재시작할까요? [y/N] </translation>
    </message>
    <message>
        <source>nothing was rebooted</source>
        <translation>아무것도 재시작하지 않았습니다</translation>
    </message>
    <message>
        <source>%1 needs one TARGET</source>
        <translation>%1에는 TARGET이 하나 필요합니다</translation>
    </message>
    <message>
        <source>set needs a TARGET and at least one KEY=VALUE (or --plan FILE)</source>
        <translation>set에는 TARGET과 KEY=VALUE가 하나 이상 필요합니다(또는 --plan FILE)</translation>
    </message>
    <message>
        <source>%1 is not KEY=VALUE</source>
        <translation>%1은(는) KEY=VALUE 형식이 아닙니다</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2</source>
        <translation>%1은(는) 설정할 수 있는 열이 아닙니다. 열: %2</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1이(가) 두 번 주어졌습니다</translation>
    </message>
    <message>
        <source>scan takes no argument: %1</source>
        <translation>scan에는 인수가 없습니다: %1</translation>
    </message>
    <message>
        <source>--keyword searches DEV_ID, DEV_NAME or ADDRESS, not %1</source>
        <translation>--keyword는 DEV_ID, DEV_NAME 또는 ADDRESS만 찾습니다. %1은(는) 안 됩니다</translation>
    </message>
    <message>
        <source>probe takes one address range</source>
        <translation>probe에는 주소 범위 하나만 씁니다</translation>
    </message>
    <message>
        <source>give an address range or --interface, not both</source>
        <translation>주소 범위나 --interface 중 하나만 주세요</translation>
    </message>
    <message>
        <source>%1 is not an IPv4 address range like 192.168.1.0/24</source>
        <translation>%1은(는) 192.168.1.0/24 같은 IPv4 주소 범위가 아닙니다</translation>
    </message>
    <message>
        <source>%1 is too large: the probe asks at most a /24 at once</source>
        <translation>%1이(가) 너무 큽니다: 탐색은 한 번에 /24까지만 묻습니다</translation>
    </message>
    <message>
        <source>there is no network interface %1</source>
        <translation>네트워크 인터페이스 %1이(가) 없습니다</translation>
    </message>
    <message>
        <source>%1 has no IPv4 address with a prefix of 24 bits or longer</source>
        <translation>%1에는 접두사가 24비트 이상인 IPv4 주소가 없습니다</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address with a prefix of 24 bits or longer; give a range</source>
        <translation>이 컴퓨터에는 접두사가 24비트 이상인 IPv4 주소가 없습니다. 범위를 주세요</translation>
    </message>
    <message>
        <source>this computer is on several ranges (%1): give one</source>
        <translation>이 컴퓨터는 여러 범위에 있습니다(%1). 하나를 주세요</translation>
    </message>
    <message>
        <source>probe: %1 of %2 addresses done, %3 terminals found</source>
        <translation>탐색: 주소 %2개 중 %1개 완료, 단말 %3대 발견</translation>
    </message>
    <message>
        <source>%1 needs a TARGET and a FILE</source>
        <translation>%1에는 TARGET과 FILE이 필요합니다</translation>
    </message>
    <message>
        <source>tts needs one TARGET</source>
        <translation>tts에는 TARGET이 하나 필요합니다</translation>
    </message>
    <message>
        <source>tts needs --text with the words to speak</source>
        <translation>tts에는 읽을 문장을 --text로 주어야 합니다</translation>
    </message>
    <message>
        <source>--speed takes a number from 0 to 100</source>
        <translation>--speed에는 0~100의 수를 쓰세요</translation>
    </message>
    <message>
        <source>--volume takes a number from 0 to 100</source>
        <translation>--volume에는 0~100의 수를 쓰세요</translation>
    </message>
    <message>
        <source>--sections names at least one of: %1</source>
        <translation>--sections에는 다음 중 하나 이상을 쓰세요: %1</translation>
    </message>
    <message>
        <source>%1 is no export section; sections: %2</source>
        <translation>%1은(는) 내보내기 항목이 아닙니다. 항목: %2</translation>
    </message>
    <message>
        <source>%1 terminals are selected: put {DEV_ID} in the file name to write one file each</source>
        <translation>단말 %1대가 선택되었습니다: 파일 이름에 {DEV_ID}를 넣으면 단말마다 파일 하나씩 씁니다</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>저장했습니다</translation>
    </message>
    <message>
        <source>The file %1 is not a configuration export: %2</source>
        <translation>파일 %1은(는) 내보낸 설정 파일이 아닙니다: %2</translation>
    </message>
    <message>
        <source>The file %1 holds no configuration section that can be imported</source>
        <translation>파일 %1에 가져올 수 있는 설정 항목이 없습니다</translation>
    </message>
    <message>
        <source>%1 holds no section %2; it holds: %3</source>
        <translation>%1에는 %2 항목이 없습니다. 있는 항목: %3</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1은(는) 파일이 아닙니다</translation>
    </message>
    <message>
        <source>play: %1 s</source>
        <translation>재생: %1초</translation>
    </message>
    <message>
        <source>音频播放失败, 请确认选择文件是否正确</source>
        <translation>오디오를 재생하지 못했습니다. 선택한 파일이 올바른지 확인하세요.</translation>
    </message>
    <message>
        <source>the terminal never answered the login</source>
        <translation>단말이 로그인에 응답하지 않았습니다</translation>
    </message>
    <message>
        <source>played</source>
        <translation>재생했습니다</translation>
    </message>
    <message>
        <source>update needs one TARGET</source>
        <translation>update에는 TARGET이 하나 필요합니다</translation>
    </message>
    <message>
        <source>update needs --bundle FILE.tar</source>
        <translation>update에는 --bundle FILE.tar가 필요합니다</translation>
    </message>
    <message>
        <source>--parallel takes a number from 1 to %1</source>
        <translation>--parallel에는 1~%1의 수를 쓰세요</translation>
    </message>
    <message>
        <source>--retries takes a number from 0 to %1</source>
        <translation>--retries에는 0~%1의 수를 쓰세요</translation>
    </message>
    <message>
        <source>--address takes an IPv4 address: %1</source>
        <translation>--address에는 IPv4 주소를 쓰세요: %1</translation>
    </message>
    <message>
        <source>the folder of the report %1 does not exist</source>
        <translation>보고서 %1의 폴더가 없습니다</translation>
    </message>
    <message>
        <source>the bundle %1 cannot be used: %2</source>
        <translation>번들 %1을(를) 쓸 수 없습니다: %2</translation>
    </message>
    <message>
        <source>the bundle cannot be served to the terminals: %1 is in use (tesmo-man serves on these ports while it runs)</source>
        <translation>단말에 번들을 제공할 수 없습니다: %1이(가) 사용 중입니다(tesmo-man이 실행 중이면 이 포트를 씁니다)</translation>
    </message>
    <message>
        <source>the report could not be saved to %1: %2</source>
        <translation>보고서를 %1에 저장할 수 없습니다: %2</translation>
    </message>
    <message>
        <source>Try "tesmo-cli %1 --help".</source>
        <translation>"tesmo-cli %1 --help"를 실행해 보세요.</translation>
    </message>
    <message>
        <source>no terminal selected</source>
        <translation>선택된 단말이 없습니다</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>%1번째 줄: %2</translation>
    </message>
    <message>
        <source>the text is not UTF-8; save the sheet as "CSV UTF-8"</source>
        <translation>텍스트가 UTF-8이 아닙니다. 시트를 "CSV UTF-8"로 저장하세요</translation>
    </message>
    <message>
        <source>the plan is empty: its first line names the columns</source>
        <translation>계획이 비어 있습니다: 첫 줄에 열 이름을 씁니다</translation>
    </message>
    <message>
        <source>column %1 has no name</source>
        <translation>%1번째 열에 이름이 없습니다</translation>
    </message>
    <message>
        <source>column %1 is named twice</source>
        <translation>열 %1이(가) 두 번 나옵니다</translation>
    </message>
    <message>
        <source> (the fields seem to be separated by ";": save the sheet with commas)</source>
        <translation> (필드가 ";"로 나뉜 것 같습니다: 시트를 쉼표로 저장하세요)</translation>
    </message>
    <message>
        <source>%1 is not a column that can be set; columns: %2%3</source>
        <translation>%1은(는) 설정할 수 있는 열이 아닙니다. 열: %2%3</translation>
    </message>
    <message>
        <source>the header names neither DEV_ID nor HW_ADDR</source>
        <translation>머리글에 DEV_ID도 HW_ADDR도 없습니다</translation>
    </message>
    <message>
        <source>more cells than the header has columns</source>
        <translation>머리글의 열보다 셀이 많습니다</translation>
    </message>
    <message>
        <source>the row names no terminal (DEV_ID or HW_ADDR)</source>
        <translation>이 행에 단말(DEV_ID 또는 HW_ADDR)이 없습니다</translation>
    </message>
    <message>
        <source>%1 was already planned on line %2</source>
        <translation>%1은(는) 이미 %2번째 줄에 계획되어 있습니다</translation>
    </message>
    <message>
        <source>the plan names no terminal</source>
        <translation>계획에 단말이 없습니다</translation>
    </message>
    <message>
        <source>the target "%1" has an empty part</source>
        <translation>대상 "%1"에 빈 부분이 있습니다</translation>
    </message>
    <message>
        <source>the target "%1" names no column of the table: %2</source>
        <translation>대상 "%1"은(는) 표의 열이 아닙니다: %2</translation>
    </message>
</context>
<context>
    <name>tesmo::Startup</name>
    <message>
        <source>Print version</source>
        <translation>버전 출력</translation>
    </message>
    <message>
        <source>Enable console log</source>
        <translation>콘솔 로그 사용</translation>
    </message>
</context>
</TS>