// The viewer window's page in the real engine: stepping through a folder,
// the stage while a HEIC picture's display copy is on its way, a save dialog
// closed without saving, the close held back just after it, the resize
// dialog after each quarter turn, and the layout at a large and a small
// window size.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import webdriver from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { VIEWER_LABELS } from '../../ui/src/viewer/viewerLabels.js'
import { cancelDialog, saveAs } from './file-dialog.mjs'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { pageLanguage, pause, resizeWindow, waitFor, windowWith, writeSolidPng, xdotool } from './screens.mjs'
import { keepScreenshot, pngSize } from './screenshots.mjs'

const { Key } = webdriver
// The viewer is titled in its page's language (viewer.test.mjs checks which).
const VIEWER_TITLE = `^(${Object.values(MESSAGES)
  .map((messages) => messages['window.viewerTitle'])
  .join('|')})$`
const SAVE_TITLES = '^(이미지 저장|Save image|画像を保存|保存图片)$'

const counterText = (driver) =>
  driver.executeScript("return document.querySelector('.iv-counter')?.textContent ?? null")
// What the stage shows: the picture on it (its address once drawn, null when
// none is), and the loading text when there is one.
const stage = (driver) =>
  driver.executeScript(`
    const image = document.querySelector('.iv-image');
    const drawn = image && !image.hidden && image.complete && image.naturalWidth > 0;
    return { picture: drawn ? image.getAttribute('src') : null, loading: document.querySelector('.iv-empty')?.textContent ?? null }`)

describe('the viewer page', () => {
  let appData
  let program
  let driver
  let files
  before(async () => {
    appData = makeDataFolder()
    const folder = path.join(appData, 'pictures')
    mkdirSync(folder)
    const colours = [
      [200, 60, 60],
      [60, 160, 90],
      [60, 90, 200],
    ]
    files = ['a.png', 'b.png', 'c.png'].map((name, at) => {
      const file = path.join(folder, name)
      writeSolidPng(file, 480, 320, colours[at])
      return file
    })
    program = await startProgram(appData, [files[0]])
    driver = program.driver
    await driver.switchTo().window(await waitFor(() => windowWith(driver, '?viewer='), 'the viewer'))
    await waitFor(() => xdotool('search', '--onlyvisible', '--name', VIEWER_TITLE), 'the viewer on screen')
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('lists the folder and steps with the arrow keys', async () => {
    await waitFor(async () => (await counterText(driver)) === '1 / 3', 'the folder listed')
    await waitFor(
      () => driver.executeScript("return document.querySelector('.iv-image')?.naturalWidth === 480"),
      'the picture drawn',
    )
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform()
    await waitFor(async () => (await counterText(driver)) === '2 / 3', 'the next picture')
    const source = await driver.executeScript("return document.querySelector('.iv-image').getAttribute('src')")
    await waitFor(
      () => driver.executeScript("return document.querySelector('.iv-image').getAttribute('src').endsWith('/b.png')"),
      `the second picture (was ${source})`,
    )
  })

  it('says it is loading while the next display copy is made, and exports what the counter names', async () => {
    // A HEIC picture in a folder of its own, which the viewer cannot draw itself.
    const heic = path.join(appData, 'more', 'big.heic')
    mkdirSync(path.dirname(heic))
    writeSolidPng(`${heic}.png`, 480, 320, [230, 180, 40])
    execFileSync('heif-enc', ['-q', '90', `${heic}.png`, '-o', heic], { stdio: 'ignore' })
    const viewer = await driver.getWindowHandle()
    const loadingText = VIEWER_LABELS[await pageLanguage(driver)].loading
    // The page's commands, recorded, and the display copy's answer held until
    // the test lets it through: the copy is made, the page is not told yet.
    await driver.executeScript(
      `const held = arguments[0];
       const post = window.fetch.bind(window);
       let release;
       const gate = new Promise((resolve) => { release = resolve });
       window.__viewerTest = { commands: [], release: () => release() };
       window.fetch = (url, init) => {
         if (url !== '/.command') return post(url, init);
         const { cmd, args } = JSON.parse(init.body);
         window.__viewerTest.commands.push({ cmd, args });
         const answer = post(url, init);
         return cmd === 'viewer_display_src' && args.path === held ? answer.then((reply) => gate.then(() => reply)) : answer;
       };`,
      heic,
    )
    // A photo list's open, from the main window: the PNG, then the HEIC.
    const main = (await driver.getAllWindowHandles()).find((handle) => handle !== viewer)
    await driver.switchTo().window(main)
    assert.match(await driver.getCurrentUrl(), /\/index\.html$/)
    const opened = await inPage(driver, `return window.__TOVANEL_INTERNALS__.invoke('open_image_viewer', args[0])`, {
      path: files[0],
      playlist: [files[0], heic],
    })
    assert.equal(opened.ok, true, opened.error)
    await driver.switchTo().window(viewer)
    await waitFor(async () => (await counterText(driver)) === '1 / 2', 'the new playlist')
    await waitFor(async () => (await stage(driver)).picture?.endsWith('/a.png'), 'the PNG drawn')

    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform()
    await waitFor(async () => (await counterText(driver)) === '2 / 2', 'the counter on the HEIC')
    await waitFor(
      () => driver.executeScript(`return window.__viewerTest.commands.some(({ cmd, args }) => cmd === 'viewer_display_src' && args.path === arguments[0])`, heic),
      'the display copy asked for',
    )
    assert.deepEqual(await stage(driver), { picture: null, loading: loadingText })
    // Save now saves the picture the counter names.
    await driver.executeScript("document.querySelector('.iv-btn.primary').click()")
    await cancelDialog(SAVE_TITLES.slice(1, -1))
    const exported = await driver.executeScript(
      "return window.__viewerTest.commands.filter(({ cmd }) => cmd === 'export_image').map(({ args }) => args.inputPath)",
    )
    assert.deepEqual(exported, [heic])
    assert.deepEqual(await stage(driver), { picture: null, loading: loadingText })

    await driver.executeScript('window.__viewerTest.release()')
    const drawn = await waitFor(async () => {
      const now = await stage(driver)
      return now.picture ? now : null
    }, 'the display copy drawn')
    assert.match(drawn.picture, /\/viewer_preview\/[0-9a-f]{16}\.png$/)
    assert.equal(drawn.loading, null)
    assert.equal(await counterText(driver), '2 / 2')
    assert.equal(await driver.executeScript("return document.querySelector('.iv-image').naturalWidth"), 480)
  })

  it('offers the size on screen after each turn and saves the size typed', async () => {
    // Back to the PNG by the toolbar: the keyboard went to the save dialog before.
    await driver.executeScript("[...document.querySelectorAll('.iv-btn')].find((button) => button.textContent.startsWith('‹')).click()")
    await waitFor(async () => (await stage(driver)).picture?.endsWith('/a.png'), 'the 480×320 PNG drawn')
    const labels = VIEWER_LABELS[await pageLanguage(driver)]
    const click = (text) =>
      driver.executeScript(
        'const button = [...document.querySelectorAll(arguments[1])].find((b) => b.textContent.trim() === arguments[0]); button.click(); return true',
        text,
        '.iv-btn, .iv-dialog .btn',
      )
    // [quarter turns on screen, width typed (none: as offered), size offered, size saved]
    const table = [
      [0, null, [480, 320], [480, 320]],
      [1, null, [320, 480], [320, 480]],
      [2, null, [480, 320], [480, 320]],
      [3, null, [320, 480], [320, 480]],
      [1, '160', [320, 480], [160, 240]],
    ]
    let turns = 0
    for (const [wanted, typed, offered, saved] of table) {
      for (; turns % 4 !== wanted; turns += 1) {
        await driver.executeScript('document.querySelector(`.iv-btn[aria-label="${arguments[0]}"]`).click()', labels.rotateRight)
      }
      await waitFor(
        () => driver.executeScript("return document.querySelector('.iv-image').style.transform.includes(`rotate(${arguments[0]}deg)`)", wanted * 90),
        `${wanted} turn(s) on screen`,
      )
      await click(labels.resize)
      const fields = await driver.executeScript(
        "return [...document.querySelectorAll('.iv-dialog input[type=number]')].map((field) => Number(field.value))",
      )
      assert.deepEqual(fields, offered, `offered after ${wanted} turn(s)`)
      if (typed !== null) {
        const width = await driver.findElement(webdriver.By.css('.iv-dialog input[type=number]'))
        await width.clear()
        await width.sendKeys(typed)
      }
      await click(labels.apply)
      const target = path.join(appData, `resized-${wanted}-${typed ?? 'as-offered'}.png`)
      await saveAs(labels.dlgSave, target)
      await waitFor(() => driver.executeScript("return document.querySelectorAll('.msg-dialog').length === 1"), 'the saved message')
      assert.deepEqual(pngSize(readFileSync(target)), { width: saved[0], height: saved[1] }, `saved after ${wanted} turn(s)`)
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await waitFor(() => driver.executeScript("return document.querySelectorAll('.msg-dialog').length === 0"), 'the message closed')
    }
  })

  it('lays the toolbar out at 1200×860 and 640×480 with the stage filling the rest', async () => {
    for (const [width, height] of [
      [1200, 860],
      [640, 480],
    ]) {
      await resizeWindow(driver, VIEWER_TITLE, width, height)
      const shot = await keepScreenshot(driver, `viewer-${width}x${height}`)
      assert.deepEqual(pngSize(shot), { width, height })
      const layout = await driver.executeScript(`
        const box = (element) => { const r = element.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom } };
        const buttons = [...document.querySelectorAll('.iv-toolbar .iv-btn')];
        return {
          toolbar: box(document.querySelector('.iv-toolbar')),
          stage: box(document.querySelector('.iv-stage')),
          buttons: buttons.map((button) => ({ ...box(button), clipped: button.scrollWidth > button.clientWidth || button.scrollHeight > button.clientHeight })),
          scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        }`)
      const { toolbar, stage, buttons } = layout
      // Nothing scrolls behind the page.
      assert.deepEqual(layout.scroll, [width, height])
      assert.equal(buttons.length, 16)
      for (const button of buttons) {
        assert.equal(button.clipped, false, JSON.stringify(button))
        assert.ok(button.left >= 0 && button.right <= width, `inside the width: ${JSON.stringify(button)}`)
        assert.ok(button.top >= toolbar.top && button.bottom <= toolbar.bottom, `inside the toolbar: ${JSON.stringify(button)}`)
      }
      const rows = new Set(buttons.map((button) => Math.round(button.top))).size
      if (width === 640) assert.ok(rows > 1, `the toolbar wraps at ${width}: ${rows} row(s)`)
      assert.deepEqual([toolbar.top, toolbar.left, toolbar.right], [0, 0, width])
      assert.deepEqual(stage, { left: 0, right: width, top: toolbar.bottom, bottom: height })
    }
  })

  it('shows nothing when the save dialog is closed, and holds a close asked just after it', async () => {
    // The page's hold after an export is a timer of 600 ms; it is kept here
    // until the test lets it go, so that the close asked at once arrives
    // within the hold however late a loaded machine brings it. The close
    // requests the page hears are counted beside its own listener.
    const hooked = await inPage(
      driver,
      `const own = window.setTimeout;
       window.__releaseHold = null;
       window.setTimeout = function (callback, delay, ...rest) {
         if (delay !== 600 || window.__releaseHold) return own.call(this, callback, delay, ...rest);
         window.__releaseHold = () => { window.setTimeout = own; own.call(window, callback, 0, ...rest); };
         return 0;
       };
       window.__closeAsks = 0;
       const bridge = window.__TOVANEL_INTERNALS__;
       const id = await bridge.invoke('plugin:event|listen', { event: 'tovanel://close-requested' });
       bridge.registerListener(id, 'tovanel://close-requested', () => { window.__closeAsks += 1; });
       return true;`,
    )
    assert.deepEqual(hooked, { ok: true, value: true })
    // Waits in the page for the export to end and asks to close at once.
    const closedEarly = inPage(
      driver,
      `const save = document.querySelector('.iv-btn.primary');
       save.click();
       await new Promise((resolve) => requestAnimationFrame(resolve));
       if (!save.disabled) throw new Error('the export did not start');
       await new Promise((resolve) => {
         const watch = new MutationObserver(() => { if (!save.disabled) { watch.disconnect(); resolve() } });
         watch.observe(save, { attributes: true });
       });
       document.querySelector('.iv-group--end .iv-btn').click();
       return true;`,
    )
    const dialog = await waitFor(
      () => xdotool('search', '--onlyvisible', '--name', SAVE_TITLES).split('\n')[0],
      'the save dialog',
    )
    await pause(800)
    xdotool('windowfocus', '--sync', dialog)
    xdotool('key', 'Escape')
    assert.deepEqual(await closedEarly, { ok: true, value: true })
    await waitFor(() => driver.executeScript('return window.__closeAsks > 0'), 'the close request in the page')
    assert.equal(await driver.executeScript('return window.__releaseHold !== null'), true, 'the hold began')
    assert.notEqual(xdotool('search', '--onlyvisible', '--name', VIEWER_TITLE), '', 'the viewer stays open')
    assert.equal(await driver.executeScript("return document.querySelectorAll('.msg-dialog').length"), 0)
    // Once the hold is over the close goes through.
    await driver.executeScript('window.__releaseHold()')
    const handles = (await driver.getAllWindowHandles()).length
    await waitFor(async () => {
      if (xdotool('search', '--name', VIEWER_TITLE) === '') return true
      await driver.executeScript("document.querySelector('.iv-group--end .iv-btn').click()").catch(() => {})
      await pause(100)
      return false
    }, 'the viewer closed once the hold was over')
    assert.equal((await driver.getAllWindowHandles()).length, handles - 1)
  })
})
