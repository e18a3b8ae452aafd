// The pairing page's camera client. A phone opens the pairing link of a practice screen
// ("/?clientId=<practice screen's client id>&pairing=<secret of the QR code it showed>", good while
// that code is on screen), asks for its camera, registers with the signalling
// relay on the same host and port as a camera client (role "Client"), offers its video to that
// client id on its own, and answers the practice screen's camera requests. The messages are the
// app's signalling messages in their JSON form: "$type" first, the class's own members in order,
// then Type, UserId, DeviceName, SenderClientId, ReceiverClientId; lists as {"$type", "$values"}.
'use strict';

(function () {
  // --- Message forms (the same type names as the app and the service) ---

  const Qualified = (name) => 'Stepback.Remote.' + name + ', Stepback';
  const ListOf = (element) => 'Stepback.Remote.List[' + Qualified(element) + '], Stepback';
  const SessionDescriptionType = 'Stepback.WebRtc.RTCSessionDescription, Stepback.WebRtc';
  const IceCandidateInitType = 'Stepback.WebRtc.RTCIceCandidateInit, Stepback.WebRtc';
  // The fixed client-kind word every client of this system sends.
  const ClientKind = 'Stepback';
  // The session description's "type" travels as a number.
  const SdpTypeNames = ['offer', 'pranswer', 'answer', 'rollback'];
  // The browser hands over pictures already turned upright, so the page does not call itself "ios"
  // (the practice screen turns pictures from such devices a quarter turn).
  const System = 'web';
  // Candidates waiting for a connection the page does not know yet; a bound against floods.
  const MaxEarlyCandidates = 200;

  function ClassOf(qualified) {
    const match = /^Stepback\.Remote\.([A-Za-z0-9]+), Stepback$/.exec(typeof qualified === 'string' ? qualified : '');
    return match ? match[1] : '';
  }

  function Base(message, type, fields) {
    message.Type = type;
    message.UserId = identity.userId;
    message.DeviceName = null;
    message.SenderClientId = identity.clientId;
    message.ReceiverClientId = fields.receiver === undefined ? null : fields.receiver;
    return message;
  }

  function ClientInfoMessage() {
    return {
      $type: Qualified('ClientInfo'),
      DeviceName: DeviceName(),
      ClientType: ClientKind,
      CleintRoleType: 'Client',
      Cameras: {
        $type: ListOf('Camera'),
        $values: OrderedCameras().map((camera) => ({
          $type: Qualified('Camera'),
          Name: camera.name,
          Resolutions: {
            $type: ListOf('ClientResolution'),
            $values: camera.resolutions.map((r) => ({
              $type: Qualified('ClientResolution'),
              Width: r.width,
              Height: r.height,
              RefreshRate: r.refreshRate,
            })),
          },
        })),
      },
      // Proves on a later registration (a reload, a lost connection) that this id is this
      // device's; the service keeps only its hash and passes it on to no one.
      ClientSecret: identity.secret,
      Type: 'ClientInfo',
      UserId: identity.userId,
      SenderClientId: identity.clientId,
      ReceiverClientId: null,
    };
  }

  function OfferMessage(receiver, connectionId, description) {
    return Base({
      $type: Qualified('OfferDescription'),
      Description: {
        $type: SessionDescriptionType,
        type: SdpTypeNames.indexOf(description.type),
        sdp: description.sdp,
      },
      ConnectionId: connectionId,
      System: System,
    }, 'OfferDescription', { receiver: receiver });
  }

  function CandidateMessage(receiver, connectionId, candidate) {
    return Base({
      $type: Qualified('IceCandidateNotification'),
      IceCandidateInit: {
        $type: IceCandidateInitType,
        candidate: candidate.candidate,
        sdpMid: candidate.sdpMid === undefined ? null : candidate.sdpMid,
        sdpMLineIndex: candidate.sdpMLineIndex === undefined ? null : candidate.sdpMLineIndex,
      },
      ConnectionId: connectionId,
    }, 'IceCandidateNotification', { receiver: receiver });
  }

  function CloseMessage(receiver, connectionId) {
    return Base({ $type: Qualified('ConnectionCloseMessage'), ConnectionId: connectionId },
      'ConnectionCloseMessage', { receiver: receiver });
  }

  // The one message class whose Type stays null.
  function RejectMessage(receiver) {
    return Base({ $type: Qualified('RequestRejectedMessage') }, null, { receiver: receiver });
  }

  function ListValues(value) {
    if (Array.isArray(value)) return value;
    if (value && Array.isArray(value.$values)) return value.$values;
    return [];
  }

  function SdpTypeName(type) {
    if (typeof type === 'number') return SdpTypeNames[type] || '';
    return typeof type === 'string' ? type : '';
  }

  // --- Identity ---

  function Guid() {
    if (window.crypto && typeof window.crypto.randomUUID === 'function') return window.crypto.randomUUID();
    const bytes = new Uint8Array(16);
    window.crypto.getRandomValues(bytes);
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    return hex.slice(0, 8) + '-' + hex.slice(8, 12) + '-' + hex.slice(12, 16) + '-' + hex.slice(16, 20) + '-' +
      hex.slice(20);
  }

  // The device keeps its ids across reloads, so the practice screen sees the same camera again.
  function Remembered(key) {
    try {
      const known = window.localStorage.getItem(key);
      if (known && /^[0-9a-f-]{36}$/.test(known)) return known;
      const made = Guid();
      window.localStorage.setItem(key, made);
      return made;
    } catch (e) {
      return Guid();
    }
  }

  function DeviceName() {
    const agent = navigator.userAgent || '';
    if (/iPhone|iPad|iPod/.test(agent)) return 'iPhone 网页摄像头';
    if (/Android/.test(agent)) return 'Android 网页摄像头';
    return '网页摄像头';
  }

  const query = new URLSearchParams(window.location.search);
  const identity = {
    clientId: Remembered('stepback.pairing.clientId'),
    userId: Remembered('stepback.pairing.userId'),
    secret: Remembered('stepback.pairing.secret'),
    // The practice screen this page pairs with.
    target: (query.get('clientId') || '').trim(),
    // The secret of the one showing of the QR code this link came from: it pairs only while that
    // code is on the practice screen.
    link: (query.get('pairing') || '').trim(),
  };

  // --- What the page shows ---

  const view = {};

  function Show(key, text, detail, tone) {
    view.state.textContent = text;
    view.detail.textContent = detail || '';
    view.state.className = 'state' + (tone ? ' ' + tone : '');
    document.body.dataset.state = key;
    // Tests and remote debugging follow the page through its console.
    console.info('stepback-pairing: ' + key);
  }

  // The problem card takes the state's place until the problem is gone.
  function ShowProblem(key, title, text, help, canRetry) {
    view.problem.hidden = false;
    view.status.hidden = true;
    view.problemTitle.textContent = title;
    view.problemText.textContent = text;
    view.certificateHelp.hidden = help !== 'certificate';
    view.permissionHelp.hidden = help !== 'permission';
    view.retry.hidden = canRetry === false;
    Show(key, title, '', 'bad');
  }

  function HideProblem() {
    view.problem.hidden = true;
    view.status.hidden = false;
  }

  // --- Cameras ---

  const camera = {
    stream: null,
    facing: 'user',
    // {name, deviceId, facing, resolutions: [{width, height, refreshRate}]}
    list: [],
    activeDeviceId: '',
  };

  const SizeLadder = [[640, 480], [1280, 720], [1920, 1080], [2560, 1440]];

  function Resolutions(capabilities) {
    const maxWidth = capabilities && capabilities.width && capabilities.width.max;
    const maxHeight = capabilities && capabilities.height && capabilities.height.max;
    const maxRate = capabilities && capabilities.frameRate && capabilities.frameRate.max;
    const rate = maxRate ? Math.min(30, Math.floor(maxRate)) : 0;
    let sizes = SizeLadder.filter(([w, h]) => (!maxWidth || w <= maxWidth) && (!maxHeight || h <= maxHeight));
    if (sizes.length === 0) sizes = [SizeLadder[0]];
    return sizes
      .map(([w, h]) => ({ width: w, height: h, refreshRate: rate }))
      .sort((a, b) => a.height - b.height || a.width - b.width);
  }

  function FacingOf(device, capabilities) {
    const modes = capabilities && capabilities.facingMode;
    if (Array.isArray(modes) && modes.length) return modes[0];
    if (/front|前/i.test(device.label)) return 'user';
    if (/back|rear|后/i.test(device.label)) return 'environment';
    return '';
  }

  async function ListCameras() {
    const devices = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput');
    const track = camera.stream && camera.stream.getVideoTracks()[0];
    const used = new Set();
    camera.list = devices.map((device, index) => {
      let capabilities = null;
      if (track && device.deviceId && device.deviceId === camera.activeDeviceId && track.getCapabilities) {
        capabilities = track.getCapabilities();
      } else if (typeof device.getCapabilities === 'function') {
        capabilities = device.getCapabilities();
      }
      const facing = FacingOf(device, capabilities);
      let name = facing === 'user' ? '前置摄像头' : facing === 'environment' ? '后置摄像头' :
        (device.label || '摄像头 ' + (index + 1));
      const plain = name;
      for (let n = 2; used.has(name); ++n) name = plain + ' ' + n;
      used.add(name);
      return { name: name, deviceId: device.deviceId, facing: facing, resolutions: Resolutions(capabilities) };
    });
    const several = camera.list.length > 1;
    view.back.disabled = !several;
    view.front.disabled = !several;
  }

  // The camera in use first: the practice screen asks for a client's first camera.
  function OrderedCameras() {
    const active = camera.list.filter((c) => c.deviceId === camera.activeDeviceId);
    return active.concat(camera.list.filter((c) => c.deviceId !== camera.activeDeviceId));
  }

  // `facing` is what the page asked for, for cameras that do not tell their facing.
  async function OpenCamera(video, facing) {
    let stream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: false, video: video });
    } catch (error) {
      // Some phones open one camera at a time: let go of the current one and try once more.
      if (!camera.stream || error.name !== 'NotReadableError') throw error;
      camera.stream.getTracks().forEach((t) => t.stop());
      stream = await navigator.mediaDevices.getUserMedia({ audio: false, video: video });
    }
    const track = stream.getVideoTracks()[0];
    const settings = track && track.getSettings ? track.getSettings() : {};
    if (camera.stream && camera.stream !== stream) camera.stream.getTracks().forEach((t) => t.stop());
    camera.stream = stream;
    camera.activeDeviceId = settings.deviceId || '';
    camera.facing = settings.facingMode || facing || camera.facing;
    console.info('stepback-pairing: camera-size ' + settings.width + 'x' + settings.height);
    view.preview.srcObject = stream;
    view.preview.classList.toggle('mirrored', camera.facing === 'user');
    view.front.classList.toggle('selected', camera.facing !== 'environment');
    view.back.classList.toggle('selected', camera.facing === 'environment');
    view.front.setAttribute('aria-pressed', String(camera.facing !== 'environment'));
    view.back.setAttribute('aria-pressed', String(camera.facing === 'environment'));
    // Connections that are sending go on with the new picture.
    for (const connection of connections.values()) {
      for (const sender of connection.pc.getSenders()) {
        if (sender.track && sender.track.kind === 'video' && track) sender.replaceTrack(track);
      }
    }
    return stream;
  }

  // A locked screen stops the camera on phones: keep it on while the page sends its picture.
  let wakeLock = null;
  async function KeepScreenOn() {
    if (wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      wakeLock.addEventListener('release', () => { wakeLock = null; });
    } catch (error) {
      wakeLock = null;
    }
  }

  function CameraProblem(error) {
    const name = error && error.name;
    if (name === 'NotAllowedError' || name === 'SecurityError' || name === 'PermissionDeniedError') {
      ShowProblem('camera-denied', '无法使用摄像头：摄像头权限被拒绝',
        '本页面需要使用摄像头，才能把画面传给练习端。', 'permission');
    } else if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError') {
      ShowProblem('camera-missing', '没有找到可用的摄像头', '请确认这台设备有摄像头，然后点击“重试”。', '');
    } else if (name === 'NotReadableError' || name === 'TrackStartError' || name === 'AbortError') {
      ShowProblem('camera-busy', '摄像头正被其他应用使用', '请关闭正在使用摄像头的其他应用，然后点击“重试”。', '');
    } else {
      ShowProblem('camera-failed', '摄像头打开失败', (error && error.message) || String(error), '');
    }
  }

  async function ChooseFacing(facing) {
    if (facing === camera.facing && camera.stream) return;
    try {
      await OpenCamera({ facingMode: { ideal: facing }, width: { ideal: 1280 }, height: { ideal: 720 } }, facing);
      await ListCameras();
      if (signal.registered) Send(ClientInfoMessage());
    } catch (error) {
      CameraProblem(error);
    }
  }

  // --- Peer connections ---

  // Own connection id -> {id, peer, pc, pairId, remoteSet, offerSent, pending: [], local: []}
  const connections = new Map();
  // The service's TURN relay and this page's credentials for it (TurnCredentialsMessage), so that
  // the phone reaches a practice screen on another network; none while the service offers none.
  const relay = { iceServers: [], until: 0 };

  function IceServers() {
    return Date.now() < relay.until ? relay.iceServers : [];
  }

  function OnTurnCredentials(message) {
    const uris = ListValues(message.Uris).filter((uri) => typeof uri === 'string' && /^turns?:/.test(uri));
    const ttl = Number.isInteger(message.Ttl) ? message.Ttl : 0;
    if (uris.length && ttl > 0 && typeof message.Username === 'string' && typeof message.Credential === 'string') {
      relay.iceServers = [{ urls: uris, username: message.Username, credential: message.Credential }];
      relay.until = Date.now() + ttl * 1000;
    } else {
      relay.iceServers = [];
      relay.until = 0;
    }
    // The answer to a registration: the offer that waited for it goes out now.
    if (signal.offerWhenRegistered) {
      signal.offerWhenRegistered = false;
      Offer(identity.target);
    }
  }

  // The other side's connection id -> candidates that came before its answer.
  const early = new Map();
  let earlyCount = 0;

  function ConnectionState(connection) {
    const state = connection.pc.connectionState || connection.pc.iceConnectionState;
    if (state === 'connected' || state === 'completed') {
      HideProblem();
      Show('connected', '已连接，画面正在传到练习端', '请保持本页面在前台，屏幕不要锁定。', 'good');
    } else if (state === 'disconnected') {
      Show('disconnected', '视频连接中断，正在尝试恢复…', '', 'bad');
    } else if (state === 'failed') {
      Show('failed', '视频连接失败', '请确认这台设备和练习端在同一个网络里，然后在练习端重新选择这台设备。', 'bad');
    } else if (state === 'connecting' || state === 'checking') {
      Show('connecting', '正在建立视频连接…', '');
    }
  }

  function CloseConnection(connection, tellPeer) {
    if (!connections.has(connection.id)) return;
    connections.delete(connection.id);
    if (connection.pairId) {
      earlyCount -= (early.get(connection.pairId) || []).length;
      early.delete(connection.pairId);
    }
    connection.pc.onicecandidate = null;
    connection.pc.onconnectionstatechange = null;
    connection.pc.oniceconnectionstatechange = null;
    connection.pc.close();
    if (tellPeer) Send(CloseMessage(connection.peer, connection.id));
  }

  function CloseConnectionsTo(peer, tellPeer) {
    for (const connection of Array.from(connections.values())) {
      if (connection.peer === peer) CloseConnection(connection, tellPeer);
    }
  }

  async function Offer(peer) {
    if (!camera.stream) return;
    const connection = {
      id: Guid(), peer: peer, pc: new RTCPeerConnection({ iceServers: IceServers() }), pairId: '',
      remoteSet: false, offerSent: false, pending: [], local: [],
    };
    connections.set(connection.id, connection);
    // Candidates go out after the offer, so the practice screen rarely has to send them round again.
    connection.pc.onicecandidate = (event) => {
      if (!event.candidate || !event.candidate.candidate) return;
      if (connection.offerSent) Send(CandidateMessage(peer, connection.id, event.candidate));
      else connection.local.push(event.candidate);
    };
    connection.pc.onconnectionstatechange = () => ConnectionState(connection);
    if (!('connectionState' in connection.pc)) {
      connection.pc.oniceconnectionstatechange = () => ConnectionState(connection);
    }
    for (const track of camera.stream.getVideoTracks()) connection.pc.addTrack(track, camera.stream);
    try {
      const offer = await connection.pc.createOffer();
      await connection.pc.setLocalDescription(offer);
    } catch (error) {
      CloseConnection(connection, false);
      ShowProblem('offer-failed', '无法创建视频连接', (error && error.message) || String(error), '');
      return;
    }
    if (!connections.has(connection.id)) return;
    Send(OfferMessage(peer, connection.id, connection.pc.localDescription));
    connection.offerSent = true;
    for (const candidate of connection.local) Send(CandidateMessage(peer, connection.id, candidate));
    connection.local = [];
    Show('offer-sent', '已把画面发给练习端，等待它应答…', '');
  }

  async function OnAnswer(message) {
    const connection = connections.get(message.ConnectionId);
    if (!connection || connection.pairId) return;
    const description = message.Description || {};
    connection.pairId = typeof message.PeerId === 'string' ? message.PeerId : '';
    try {
      await connection.pc.setRemoteDescription({ type: SdpTypeName(description.type), sdp: description.sdp || '' });
    } catch (error) {
      console.warn('stepback-pairing: the answer was not applied: ' + error);
      CloseConnection(connection, true);
      Show('failed', '视频连接失败', '练习端的应答无法使用，请在练习端重新选择这台设备。', 'bad');
      return;
    }
    if (!connections.has(connection.id)) return;
    connection.remoteSet = true;
    Show('answer-applied', '练习端已应答，正在建立视频连接…', '');
    const waiting = connection.pending.concat(early.get(connection.pairId) || []);
    earlyCount -= (early.get(connection.pairId) || []).length;
    early.delete(connection.pairId);
    connection.pending = [];
    for (const init of waiting) AddCandidate(connection, init);
  }

  function AddCandidate(connection, init) {
    const candidate = {
      candidate: init.candidate,
      sdpMid: typeof init.sdpMid === 'string' ? init.sdpMid : null,
      sdpMLineIndex: Number.isInteger(init.sdpMLineIndex) ? init.sdpMLineIndex : null,
    };
    if (candidate.sdpMid === null && candidate.sdpMLineIndex === null) candidate.sdpMLineIndex = 0;
    connection.pc.addIceCandidate(candidate).catch((error) => {
      console.warn('stepback-pairing: a candidate was not added: ' + error);
    });
  }

  function OnCandidate(message) {
    const init = message.IceCandidateInit;
    if (!init || typeof init.candidate !== 'string' || !init.candidate) return;
    const from = message.ConnectionId;
    if (typeof from !== 'string' || !from) return;
    for (const connection of connections.values()) {
      if (connection.pairId !== from) continue;
      if (connection.remoteSet) AddCandidate(connection, init);
      else connection.pending.push(init);
      return;
    }
    // The answer that names this connection has not come yet.
    if (earlyCount >= MaxEarlyCandidates) return;
    if (!early.has(from)) early.set(from, []);
    early.get(from).push(init);
    ++earlyCount;
  }

  function OnClose(message) {
    for (const connection of Array.from(connections.values())) {
      if (connection.pairId && connection.pairId === message.ConnectionId) {
        CloseConnection(connection, false);
        Show('closed', '练习端结束了这次连接', '练习端再次选择这台设备时会自动重新连接。');
      }
    }
  }

  function Valid(resolution) {
    const ok = (n, max) => Number.isInteger(n) && n > 0 && n <= max;
    return resolution && ok(resolution.Width, 7680) && ok(resolution.Height, 7680) &&
      (resolution.RefreshRate === undefined || resolution.RefreshRate === null ||
        (Number.isInteger(resolution.RefreshRate) && resolution.RefreshRate >= 0 && resolution.RefreshRate <= 240));
  }

  async function OnRequest(message) {
    const from = message.SenderClientId;
    const wanted = camera.list.find((c) => c.name === message.CameraName);
    const resolution = message.Resolution;
    // Only the practice screen of the pairing link may use this camera.
    if (from !== identity.target || !wanted || !Valid(resolution) || !camera.stream) {
      Send(RejectMessage(from));
      Show('rejected', '练习端请求的摄像头不可用，已拒绝', '');
      return;
    }
    CloseConnectionsTo(from, true);
    Show('requested', '练习端请求了' + wanted.name + '（' + resolution.Width + '*' + resolution.Height + '），正在打开…', '');
    try {
      await OpenCamera({
        deviceId: wanted.deviceId ? { exact: wanted.deviceId } : undefined,
        width: { ideal: resolution.Width },
        height: { ideal: resolution.Height },
        frameRate: { ideal: resolution.RefreshRate || 30 },
      }, wanted.facing);
      await ListCameras();
    } catch (error) {
      Send(RejectMessage(from));
      CameraProblem(error);
      return;
    }
    await Offer(from);
  }

  // --- Signalling ---

  const signal = {
    socket: null,
    everOpened: false,
    registered: false,
    // An offer to the link's practice screen waits for the service's answer to the registration,
    // which brings the relay credentials the connection needs.
    offerWhenRegistered: false,
    retryMs: 1000,
    timer: 0,
  };

  function Send(message) {
    if (!signal.socket || signal.socket.readyState !== WebSocket.OPEN) return;
    signal.socket.send(JSON.stringify(message));
  }

  function Handle(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch (error) {
      console.warn('stepback-pairing: not a message: ' + error);
      return;
    }
    if (!message || typeof message !== 'object') return;
    switch (ClassOf(message.$type)) {
      case 'SocketConnectSuccess':
        signal.retryMs = 1000;
        signal.registered = true;
        HideProblem();
        Send(ClientInfoMessage());
        Show('registered', '已连接服务，正在把画面发给练习端…', '');
        signal.offerWhenRegistered = !Array.from(connections.values()).some((c) => c.peer === identity.target);
        break;
      case 'ClientInfo':
        // The practice screen (re)registered: its earlier connections are gone.
        if (message.SenderClientId === identity.target) {
          Send(ClientInfoMessage());
          CloseConnectionsTo(identity.target, false);
          signal.offerWhenRegistered = true;
        }
        break;
      case 'TurnCredentialsMessage': OnTurnCredentials(message); break;
      case 'ClientCloseMessage':
        if (message.SenderClientId === identity.target) {
          CloseConnectionsTo(identity.target, false);
          Show('target-gone', '练习端已离开', '练习端重新打开远程摄像头面板后，会自动重新连接。');
        }
        break;
      case 'ServerRequestMessage': OnRequest(message); break;
      case 'AnswerDescription': OnAnswer(message); break;
      case 'IceCandidateNotification': OnCandidate(message); break;
      case 'ConnectionCloseMessage': OnClose(message); break;
      default: break;
    }
  }

  function Connect() {
    window.clearTimeout(signal.timer);
    const url = 'wss://' + window.location.host + '/?clientId=' + encodeURIComponent(identity.target) +
      '&pairing=' + encodeURIComponent(identity.link);
    Show('connecting-service', '正在连接 Stepback 服务…', '');
    let opened = false;
    let socket;
    try {
      socket = new WebSocket(url);
    } catch (error) {
      ShowProblem('service-failed', '无法连接 Stepback 服务', String(error), 'certificate');
      return;
    }
    signal.socket = socket;
    socket.onopen = () => {
      opened = true;
      signal.everOpened = true;
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') Handle(event.data);
    };
    socket.onclose = (event) => {
      if (signal.socket !== socket) return;
      signal.socket = null;
      if (event.code === 1008) {
        // Refused by the service: trying the same link again would only be refused again.
        if (event.reason === 'pairing link expired') {
          ShowProblem('link-expired', '二维码已失效',
            '练习端已不再显示这个二维码。请在练习端重新打开远程摄像头面板，再用手机扫描新的二维码。', '', false);
        } else {
          ShowProblem('refused', '服务拒绝了这台设备', '请在练习端重新打开远程摄像头面板，再用手机扫描新的二维码。', '', false);
        }
        return;
      }
      if (!opened && !signal.everOpened) {
        // The page itself came over this host and port, so a refused secure connection almost
        // always means the browser does not trust the service's certificate.
        ShowProblem('certificate', '浏览器不信任 Stepback 服务的证书',
          '页面无法和服务建立安全连接，所以画面传不过去。请先安装服务的根证书，再重新打开本页面。' +
          '（如果证书已经安装好，也可能是练习端的 Stepback 服务没有运行。）', 'certificate');
      } else {
        Show('service-lost', '与服务的连接断开，正在重新连接…', '', 'bad');
      }
      signal.timer = window.setTimeout(Connect, signal.retryMs);
      signal.retryMs = Math.min(signal.retryMs * 2, 10000);
    };
  }

  // --- Start ---

  async function Start() {
    HideProblem();
    if (!identity.target || !identity.link) {
      ShowProblem('no-target', '链接不完整', '链接里缺少练习端的编号或配对密钥，请用手机重新扫描练习端上的二维码。', '', false);
      return;
    }
    if (!window.isSecureContext || !navigator.mediaDevices || !navigator.mediaDevices.getUserMedia ||
        !window.RTCPeerConnection) {
      ShowProblem('certificate', '当前连接不安全，无法使用摄像头',
        '浏览器只在受信任的 HTTPS 页面上开放摄像头。请先安装 Stepback 服务的根证书，再重新打开本页面。', 'certificate');
      return;
    }
    Show('opening-camera', '正在打开摄像头…', '如果浏览器询问，请允许使用摄像头。');
    try {
      await OpenCamera({ facingMode: { ideal: camera.facing }, width: { ideal: 1280 }, height: { ideal: 720 } },
        camera.facing);
      await ListCameras();
    } catch (error) {
      CameraProblem(error);
      return;
    }
    Show('camera-ready', '摄像头已打开', '');
    KeepScreenOn();
    if (!signal.socket) Connect();
  }

  function Bind() {
    for (const [key, id] of [['status', 'status'], ['state', 'state'], ['detail', 'detail'], ['problem', 'problem'],
      ['problemTitle', 'problem-title'], ['problemText', 'problem-text'], ['certificateHelp', 'certificate-help'],
      ['permissionHelp', 'permission-help'], ['retry', 'retry'], ['preview', 'preview'], ['front', 'front'],
      ['back', 'back'], ['ownId', 'own-id'], ['targetId', 'target-id']]) {
      view[key] = document.getElementById(id);
    }
    view.ownId.textContent = identity.clientId;
    view.targetId.textContent = identity.target || '—';
    view.retry.addEventListener('click', () => {
      // With the camera open only the service connection is missing.
      if (camera.stream && !signal.socket) {
        HideProblem();
        Connect();
        return;
      }
      if (!camera.stream) Start();
    });
    view.front.addEventListener('click', () => ChooseFacing('user'));
    view.back.addEventListener('click', () => ChooseFacing('environment'));
    document.addEventListener('visibilitychange', () => {
      if (camera.stream) KeepScreenOn();
    });
    window.addEventListener('pagehide', () => {
      for (const connection of Array.from(connections.values())) CloseConnection(connection, true);
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    Bind();
    Start();
  });
})();
