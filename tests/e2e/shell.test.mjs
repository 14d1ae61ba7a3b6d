import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { binary, inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { waitFor } from './screens.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const logo = path.join(here, '..', '..', 'ui', 'public', 'myrtel.png')
const internals = 'window.__TOVANEL_INTERNALS__'

describe('the program under WebDriver', () => {
  let appData
  let program
  before(async () => {
    appData = makeDataFolder()
    program = await startProgram(appData)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('loads the main page and draws #root', async () => {
    const { driver } = program
    assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html')
    assert.equal(await driver.getTitle(), 'Tovanel')
    assert.equal(await driver.executeScript('return document.getElementById("root") !== null'), true)
  })

  it('sends notify_main_ready once', async () => {
    await waitFor(() => program.commands().includes('notify_main_ready'), 'notify_main_ready')
    // A second signal would follow within the same frame; give it a turn to show.
    await program.driver.executeAsyncScript('requestAnimationFrame(() => setTimeout(arguments[0], 100))')
    assert.deepEqual(
      program.commands().filter((name) => name === 'notify_main_ready'),
      ['notify_main_ready'],
    )
  })

  // WebKit links flite and its voices, some 10 MB in each process that loads
  // it; the program gives its processes an empty library in their place, and
  // its pages no speech synthesis that would call it.
  it("loads none of flite's libraries in its processes, and its page cannot speak", async () => {
    const processes = program.processes().filter((line) => / (tovanel-desktop|WebKitWebProces|WebKitNetworkPr)$/.test(line))
    assert.equal(processes.length, 3, processes.join(', '))
    for (const line of processes) {
      const maps = readFileSync(`/proc/${line.split(' ')[0]}/maps`, 'utf8')
      const libraries = [...new Set(maps.match(/\/\S*libflite\S*/g) ?? [])]
      assert.deepEqual(
        libraries.map((file) => path.relative(path.dirname(binary), file)),
        [path.join('speech', 'libflite.so.1')],
        line,
      )
    }
    assert.equal(await program.driver.executeScript('return typeof speechSynthesis'), 'undefined')
  })

  // Configured at 1120×760, the window is then fitted to its monitor at set-up:
  // 92% × 90% of 1920×1080 within the bounds gives 1600×950.
  it('fits the main window to its monitor, never smaller than 920×680', async () => {
    const { driver } = program
    assert.deepEqual(await driver.executeScript('return [innerWidth, innerHeight]'), [1600, 950])
    // …and centred on it.
    const { x, y } = await driver.manage().window().getRect()
    assert.deepEqual([x, y], [160, 65])
    await driver.manage().window().setRect({ width: 600, height: 400 })
    const [width, height] = await driver.executeScript('return [innerWidth, innerHeight]')
    assert.ok(width >= 920 && height >= 680, `${width}×${height}`)
  })

  it('resolves and rejects commands with the exact texts', async () => {
    const { driver } = program
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('notify_main_ready', {})`), {
      ok: true,
      value: null,
    })
    const failed = await inPage(
      driver,
      `return ${internals}.invoke('open_external_url', { url: 'javascript:x' })`,
    )
    assert.equal(failed.ok, false)
    assert.match(failed.error, /^\{"code":"EXTERNAL_OPEN_FAILED","params":\{"error":".+"\}\}$/)
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('no_such_command')`), {
      ok: false,
      error: 'Command no_such_command not found',
    })
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('plugin:window|destroy')`), {
      ok: false,
      error: 'Command plugin:window|destroy not allowed by ACL',
    })
    assert.deepEqual(await inPage(driver, `return ${internals}.invoke('plugin:app|version')`), {
      ok: true,
      value: '1.0.3',
    })
  })

  it('hands channel messages to the page in their numbered order', async () => {
    const { driver } = program
    const seen = await driver.executeScript(`
      const seen = []
      const id = ${internals}.createChannel((message) => seen.push(message.n))
      ${internals}.channelMessage(id, 1, { n: 'second' })
      ${internals}.channelMessage(id, 0, { n: 'first' })
      ${internals}.channelMessage(id, 0, { n: 'repeated' })
      ${internals}.channelMessage(id, 2, { n: 'third' })
      ${internals}.closeChannel(id)
      ${internals}.channelMessage(id, 3, { n: 'after close' })
      return seen`)
    assert.deepEqual(seen, ['first', 'second', 'third'])
  })

  // Through events the main window may hear whose own listeners the page has
  // not registered now (the gallery wizard and a print are not open).
  it('delivers an emitted event to the listening page', async () => {
    const received = await inPage(
      program.driver,
      `const bridge = ${internals};
       const id = await bridge.invoke('plugin:event|listen', { event: 'gallery-progress' });
       const event = new Promise((resolve) => bridge.registerListener(id, 'gallery-progress', resolve));
       await bridge.invoke('plugin:event|emit', { event: 'gallery-progress', payload: { n: 1, text: '사진' } });
       return await event;`,
    )
    assert.equal(received.ok, true, received.error)
    assert.equal(received.value.event, 'gallery-progress')
    assert.deepEqual(received.value.payload, { n: 1, text: '사진' })
  })

  it("forgets a page's listeners when it reloads", async () => {
    const { driver } = program
    await inPage(driver, `await ${internals}.invoke('plugin:event|listen', { event: 'print-progress' })`)
    await driver.navigate().refresh()
    await driver.wait(
      async () => (await driver.executeScript('return document.readyState')) === 'complete',
      60000,
    )
    const received = await inPage(
      driver,
      `const bridge = ${internals};
       let reloads = 0;
       bridge.registerListener(999, 'print-progress', () => { reloads += 1 });
       const id = await bridge.invoke('plugin:event|listen', { event: 'gallery-progress' });
       const other = new Promise((resolve) => bridge.registerListener(id, 'gallery-progress', resolve));
       await bridge.invoke('plugin:event|emit', { event: 'print-progress' });
       await bridge.invoke('plugin:event|emit', { event: 'gallery-progress' });
       // Events arrive in the order they were sent.
       await other;
       return reloads;`,
    )
    assert.deepEqual(received, { ok: true, value: 0 })
  })

  it('serves index.html for any query and refuses unknown paths', async () => {
    const served = await inPage(
      program.driver,
      `const page = await (await fetch('/index.html')).text();
       const screensaver = await fetch('app://localhost/index.html?screensaver=2');
       const missing = await fetch('/nowhere.js');
       return [screensaver.headers.get('content-type'), (await screensaver.text()) === page, missing.status];`,
    )
    assert.deepEqual(served, { ok: true, value: ['text/html', true, 404] })
  })

  it('never navigates away from the program', async () => {
    const { driver } = program
    await driver.executeScript('location.href = "https://example.org/"')
    await driver.executeAsyncScript('setTimeout(arguments[0], 300)')
    assert.equal(await driver.getCurrentUrl(), 'app://localhost/index.html')
  })

  it('shows pictures in scope through the local-file scheme, and nothing else', async () => {
    const root = path.join(appData, 'com.tovanel.desktop', 'Tovanel')
    mkdirSync(path.join(root, '사진 모음'), { recursive: true })
    copyFileSync(logo, path.join(root, '사진 모음', '가을 #1.png'))
    copyFileSync(logo, path.join(root, 'not-a-picture.txt'))
    const outside = path.join(appData, 'outside.png')
    copyFileSync(logo, outside)
    const address = (file) => 'asset://localhost' + file.split('/').map(encodeURIComponent).join('/')
    const load = (file) =>
      inPage(
        program.driver,
        `const image = new Image();
         image.src = args[0];
         return await new Promise((resolve) => {
           image.onload = () => resolve(image.naturalWidth);
           image.onerror = () => resolve('refused');
         });`,
        address(file),
      )
    assert.deepEqual(await load(path.join(root, '사진 모음', '가을 #1.png')), { ok: true, value: 48 })
    for (const refused of [outside, path.join(root, 'not-a-picture.txt'), path.join(root, 'missing.png')]) {
      assert.deepEqual(await load(refused), { ok: true, value: 'refused' }, refused)
    }
  })
})

describe('local storage', () => {
  it('keeps what one run wrote for the next run', async () => {
    const appData = makeDataFolder()
    try {
      const first = await startProgram(appData)
      try {
        await first.driver.executeScript('localStorage.setItem("e2e-kept", "from the first run")')
      } finally {
        await first.stop()
      }
      const second = await startProgram(appData)
      try {
        assert.equal(
          await second.driver.executeScript('return localStorage.getItem("e2e-kept")'),
          'from the first run',
        )
      } finally {
        await second.stop()
      }
    } finally {
      removeDataFolder(appData)
    }
  })
})
