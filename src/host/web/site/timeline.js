// The timeline on the page: a bar under the picture with the scenes the program names (a click or
// a drag seeks), an overlay over the picture (retrace and time, the scene, music on or off, the
// pointer and the hot spot under it, the 256 colours of the palette with the cycling ones
// framed), steps while paused (. and , a retrace, with Shift a scene, Home the start), and links
// to a moment: #t=SECONDS or #r=RETRACE opens the page there, paused; "Copy link to this moment"
// writes one. The run's worker sends the scenes, the moments and the overlay's figures; a seek
// goes to it as an input event (main.js hands both through).
'use strict';
var ZolkTimeline = (() => {
  const $ = (id) => document.getElementById(id);
  let page = null;  // main.js: seek(retrace)
  let scenes = [], total = 1, info = null, moment = null, overlayOn = false, dragging = false;
  const track = $('timeline-track'), marker = $('timeline-position'), label = $('timeline-label');
  const overlay = $('overlay'), lines = $('overlay-lines'), swatches = $('overlay-swatches');
  const swatchContext = swatches.getContext('2d');

  // The moment a link names: {start: '876'} for #r=876, {start: '12.5s'} for #t=12.5.
  function linkedStart() {
    const m = /^#(t|r)=(\d+(?:\.\d*)?)$/.exec(location.hash);
    if (!m || (m[1] === 'r' && m[2].includes('.'))) return null;
    return m[1] === 'r' ? m[2] : m[2] + 's';
  }

  function sceneAt(retrace) {
    let at = null;
    for (const s of scenes) if (s.retrace <= retrace) at = s;
    return at;
  }

  function drawBar() {
    track.querySelectorAll('.scene').forEach((e) => e.remove());
    for (const s of scenes) {
      const tick = document.createElement('span');
      tick.className = 'scene';
      tick.style.left = (100 * s.retrace / total) + '%';
      tick.title = s.name + ' (retrace ' + s.retrace + ')';
      track.appendChild(tick);
    }
    place();
  }

  const PLACE_EVERY_RETRACES = 70;
  let placedAt = null;  // the retrace the bar shows
  function place() {
    const retrace = info ? info.retrace : 0;
    placedAt = info ? retrace : null;
    marker.style.left = (100 * Math.min(retrace, total) / total) + '%';
    const scene = sceneAt(retrace);
    label.textContent = info ? (scene ? scene.name + ' · ' : '') + 'retrace ' + retrace + ' · ' + info.seconds + ' s' : '';
  }

  function drawOverlay() {
    if (!overlayOn || !info) return;
    const scene = sceneAt(info.retrace);
    lines.textContent = [
      'retrace ' + info.retrace + '  ' + info.seconds + ' s',
      scene ? scene.name : '(before the first scene)',
      info.music === null ? 'music ?' : info.music ? 'music on' : 'music off',
      'pointer ' + info.x + ',' + info.y + (info.hot ? ' ' + info.hot : ''),
    ].join('\n');
    const cycling = new Set(info.cycling);
    swatchContext.fillStyle = '#222';
    swatchContext.fillRect(0, 0, swatches.width, swatches.height);
    for (let i = 0; i < 256; ++i) {
      const x = (i % 16) * 8, y = Math.floor(i / 16) * 8;
      if (cycling.has(i)) { swatchContext.fillStyle = '#fc0'; swatchContext.fillRect(x, y, 8, 8); }
      const c = (v) => (v << 2) | (v >> 4);
      swatchContext.fillStyle = 'rgb(' + c(info.dac[i * 3]) + ',' + c(info.dac[i * 3 + 1]) + ',' + c(info.dac[i * 3 + 2]) + ')';
      swatchContext.fillRect(x + 1, y + 1, 6, 6);
    }
  }

  function setOverlay(on) {
    overlayOn = on;
    overlay.hidden = !on;
    $('overlay-toggle').setAttribute('aria-pressed', String(on));
    drawOverlay();
  }

  // A point of the bar to the retrace under it.
  function retraceAt(clientX) {
    const rect = track.getBoundingClientRect();
    const f = Math.min(Math.max((clientX - rect.left) / rect.width, 0), 1);
    return Math.max(1, Math.round(f * total));
  }
  track.addEventListener('mousedown', (e) => {
    if (!page || e.button !== 0) return;
    dragging = true;
    page.seek(retraceAt(e.clientX));
    e.preventDefault();
  });
  document.addEventListener('mousemove', (e) => { if (dragging && page) page.seek(retraceAt(e.clientX)); });
  document.addEventListener('mouseup', () => { dragging = false; });

  $('overlay-toggle').addEventListener('click', () => { setOverlay(!overlayOn); $('screen').focus(); });
  $('copy-link').addEventListener('click', () => {
    if (!info) return;
    const link = location.href.replace(/#.*$/, '') + '#t=' + info.seconds;
    history.replaceState(null, '', link);
    if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
    $('copy-link').title = link;
    $('screen').focus();
  });

  return {
    linkedStart,
    attach(api) { page = api; },
    // A message from the run's worker; true when it was the timeline's.
    message(data) {
      if (data.type === 'scenes') {
        scenes = data.scenes;
        total = Math.max(data.total, 1);
        drawBar();
      } else if (data.type === 'info') {
        // While playing, the bar and its label move once a second: each change is a layout, a
        // paint and a composited frame of the page.
        info = data;
        if (placedAt === null || Math.abs(info.retrace - placedAt) >= PLACE_EVERY_RETRACES) place();
        drawOverlay();
      } else if (data.type === 'moment') {
        moment = { retrace: data.retrace, seconds: data.seconds, hash: data.hash };
        place();  // a seek or a step arrived: at once
      } else {
        return false;
      }
      return true;
    },
    // A key while the run is paused; true when it was the timeline's.
    pausedKey(e) {
      if (!page || !info) return false;
      const at = info.retrace;
      let to = null;
      if (e.code === 'Period') to = e.shiftKey ? (scenes.find((s) => s.retrace > at) || { retrace: total }).retrace : at + 1;
      else if (e.code === 'Comma') to = e.shiftKey ? ([...scenes].reverse().find((s) => s.retrace < at) || { retrace: 1 }).retrace : at - 1;
      else if (e.code === 'Home') to = 1;
      else if (e.code === 'KeyI' && !e.ctrlKey && !e.altKey) { setOverlay(!overlayOn); return true; }
      else return false;
      page.seek(Math.max(1, to));
      return true;
    },
    get moment() { return moment; },
    seekTo(retrace) { if (page) page.seek(Math.max(1, Math.floor(retrace))); },
    get scenes() { return scenes; },
    get retrace() { return info ? info.retrace : 0; },
    reset() { info = null; moment = null; place(); },
  };
})();
