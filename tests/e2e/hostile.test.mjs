// A page the program cannot trust: floods of calls, huge and malformed
// messages, and local-file addresses whose folder or file is swapped while
// the program loads them. Each case must be answered and the program live on.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { copyFileSync, mkdirSync, symlinkSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const small = path.join(here, '..', '..', 'ui', 'public', 'myrtel.png') // 48 × 48
const large = path.join(here, '..', '..', 'icons', 'myrtel.png') // 256 × 256
const internals = 'window.__TOVANEL_INTERNALS__'
const address = (file) => 'asset://localhost' + file.split('/').map(encodeURIComponent).join('/')

// Posts `text` as it is to the command address, past the page-side script
// that would escape it, and returns the parsed reply, or what went wrong.
async function postRaw(driver, build, ...args) {
  const result = await inPage(
    driver,
    `const text = (${build})(...args);
     try {
       const response = await fetch('/.command', { method: 'POST', body: text });
       return { reply: JSON.parse(await response.text()) };
     } catch (error) {
       return { thrown: String(error) };
     }`,
    ...args,
  )
  assert.equal(result.ok, true, result.error)
  return result.value
}

async function assertAlive(driver) {
  assert.deepEqual(await inPage(driver, `return ${internals}.invoke('plugin:app|version')`), {
    ok: true,
    value: '1.0.3',
  })
}

function runSwapper(...args) {
  const child = spawn(process.execPath, [path.join(here, 'swapper.mjs'), ...args.map(String)], {
    stdio: ['ignore', 'inherit', 'inherit'],
  })
  const ended = new Promise((resolve, reject) => {
    child.once('error', reject)
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`swapper exit ${code}`))))
  })
  return { child, ended }
}

// Loads `target` eight at a time until `probe` loads; counts the widths seen.
const loadUntilProbe = `
  const [target, probe] = args;
  const load = (src) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(String(image.naturalWidth));
    image.onerror = () => resolve('refused');
    image.src = src;
  });
  const seen = {};
  let n = 0;
  for (;;) {
    const round = await Promise.all(Array.from({ length: 8 }, () => load(target + '?' + n++)));
    for (const width of round) seen[width] = (seen[width] ?? 0) + 1;
    if ((await load(probe + '?' + n++)) !== 'refused') return seen;
  }`

describe('hostile input from a page', () => {
  let appData
  let program
  let root
  const swappers = []
  before(async () => {
    appData = makeDataFolder()
    program = await startProgram(appData)
    await program.driver.manage().setTimeouts({ script: 180000 })
    root = path.join(appData, 'com.tovanel.desktop', 'Tovanel')
    mkdirSync(root, { recursive: true })
  })
  after(async () => {
    for (const swapper of swappers) swapper.child.kill()
    await program?.stop()
    removeDataFolder(appData)
  })

  it('answers 2,000 concurrent get_bootstrap calls', async () => {
    const { driver } = program
    const answered = await inPage(
      driver,
      `const calls = Array.from({ length: 2000 }, () => ${internals}.invoke('get_bootstrap'));
       const replies = await Promise.allSettled(calls);
       return replies.filter((r) => r.status === 'fulfilled' && r.value?.settings).length;`,
    )
    assert.deepEqual(answered, { ok: true, value: 2000 })
    await assertAlive(driver)
  })

  it('answers a call with a 64 MB argument', async () => {
    const { driver } = program
    const answered = await inPage(
      driver,
      `const bootstrap = await ${internals}.invoke('get_bootstrap', { junk: 'x'.repeat(64 << 20) });
       return typeof bootstrap.settings;`,
    )
    assert.deepEqual(answered, { ok: true, value: 'object' })
    await assertAlive(driver)
  })

  it('refuses messages nested too deep, and serves those within the limit', async () => {
    const { driver } = program
    const nested = (cmd, key, depth) =>
      postRaw(
        driver,
        `(cmd, key, depth) => '{"cmd":' + JSON.stringify(cmd) + ',"args":{"event":"e2e-deep","' +
          key + '":' + '['.repeat(depth) + ']'.repeat(depth) + '}}'`,
        cmd,
        key,
        depth,
      )
    assert.deepEqual(await nested('get_bootstrap', 'deep', 1000000), {
      reply: {
        ok: false,
        error: 'invalid args `deep` for command `get_bootstrap`: nesting deeper than 128 levels',
      },
    })
    assert.deepEqual(await nested('plugin:event|emit', 'payload', 100000), {
      reply: {
        ok: false,
        error: 'invalid args `payload` for command `plugin:event|emit`: nesting deeper than 128 levels',
      },
    })
    assert.deepEqual(await nested('plugin:event|emit', 'payload', 100), {
      reply: { ok: true, value: null },
    })
    await assertAlive(driver)
  })

  it('refuses a message that holds a NUL', async () => {
    const { driver } = program
    for (const text of ['{"cmd":"get_bootstrap"}\u0000junk', '{"cmd":"get_bootstrap\u0000"}']) {
      assert.deepEqual(await postRaw(driver, '(text) => text', text), {
        reply: { ok: false, error: 'malformed command message' },
      })
    }
    await assertAlive(driver)
  })

  it('takes commands only as posts', async () => {
    const { driver } = program
    const asked = await inPage(
      driver,
      `const answers = [];
       for (const method of ['GET', 'PUT']) {
         const response = await fetch('/.command', { method, ...(method === 'PUT' ? { body: '{"cmd":"get_bootstrap"}' } : {}) });
         answers.push([method, response.status, await response.text()]);
       }
       return answers;`,
    )
    assert.deepEqual(asked, {
      ok: true,
      value: [
        ['GET', 405, 'commands are posted'],
        ['PUT', 405, 'commands are posted'],
      ],
    })
    await assertAlive(driver)
  })

  it('serves nothing from outside while a checked folder is swapped for a link', async () => {
    const inside = path.join(root, 'swapped')
    const parkedInside = path.join(root, 'swapped.real')
    const parkedLink = path.join(root, 'swapped.link')
    const outside = path.join(appData, 'outside')
    mkdirSync(inside)
    mkdirSync(outside)
    copyFileSync(small, path.join(inside, 'picture.png'))
    copyFileSync(large, path.join(outside, 'picture.png'))
    symlinkSync(outside, parkedLink)
    const done = path.join(root, 'folder-swaps-done.png')
    const swapper = runSwapper(inside, parkedInside, parkedLink, 10000, small, done)
    swappers.push(swapper)
    const seen = await inPage(
      program.driver,
      loadUntilProbe,
      address(path.join(inside, 'picture.png')),
      address(done),
    )
    await swapper.ended
    assert.equal(seen.ok, true, seen.error)
    assert.equal(seen.value['256'], undefined, JSON.stringify(seen.value))
    assert.ok(seen.value['48'] > 0, JSON.stringify(seen.value))
    await assertAlive(program.driver)
  })

  it('refuses a FIFO, even one swapped in for a checked file, and keeps answering', async () => {
    const fifo = path.join(root, 'fifo.png')
    execFileSync('mkfifo', [fifo])
    assert.deepEqual(
      await inPage(
        program.driver,
        `const image = new Image();
         image.src = args[0];
         return await new Promise((resolve) => {
           image.onload = () => resolve(image.naturalWidth);
           image.onerror = () => resolve('refused');
         });`,
        address(fifo),
      ),
      { ok: true, value: 'refused' },
    )

    const place = path.join(root, 'swapped.png')
    const parkedFile = path.join(root, 'swapped-file.png')
    const parkedFifo = path.join(root, 'swapped-fifo.png')
    copyFileSync(small, place)
    execFileSync('mkfifo', [parkedFifo])
    const done = path.join(root, 'fifo-swaps-done.png')
    const swapper = runSwapper(place, parkedFile, parkedFifo, 10000, small, done)
    swappers.push(swapper)
    const seen = await inPage(program.driver, loadUntilProbe, address(place), address(done))
    await swapper.ended
    assert.equal(seen.ok, true, seen.error)
    assert.deepEqual(Object.keys(seen.value).sort(), ['48', 'refused'].filter((k) => k in seen.value))
    assert.ok(seen.value['48'] > 0, JSON.stringify(seen.value))
    await assertAlive(program.driver)
  })
})
