// Print Studio and the final print preview in the real engine: the layout at
// the smallest and the usual window size and the season stickers under the
// page's security policy on a studio of its own; the print, test pattern and
// export roads from a photo card of the dashboard.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import webdriver from 'selenium-webdriver'
import { toAssetUrl } from '../../ui/src/api/assetUrl.js'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { startPrivateCups } from './cups.mjs'
import { chooseFirstGroup, enterAsGuest, pause, resizeWindow, seedPhotos, waitFor, xdotool } from './screens.mjs'
import { keepScreenshot } from './screenshots.mjs'
import { buildStudioMount } from './studio-bundle.mjs'
import { cancelDialog, saveAs } from './file-dialog.mjs'

const { By, Key, until } = webdriver
const harness = 'window.__printStudioHarness'
// Everything of `selector` that the page shows cut off: outside the window,
// outside an ancestor that hides its overflow, or text wider than its box.
// Content of scrolling containers counts only across their scroll direction.
const CLIPPING_REPORT = `
  const root = document.querySelector(args[0]);
  if (!root) return ['no ' + args[0]];
  const problems = [];
  const vw = innerWidth, vh = innerHeight;
  const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.split(' ').join('.') : '') + ' "' + (el.textContent || '').trim().slice(0, 30) + '"';
  const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
  const items = root.querySelectorAll('button, label, input, select, output, h2, h3, p, strong, img, [role="tab"], [role="progressbar"], .framed-photo, .studio-preview__sheet, .final-preview-sheet');
  for (const el of items) {
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    let scrollsY = false, scrollsX = false;
    for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
      const style = getComputedStyle(up);
      const u = up.getBoundingClientRect();
      const yScroll = style.overflowY === 'auto' || style.overflowY === 'scroll';
      const xScroll = style.overflowX === 'auto' || style.overflowX === 'scroll';
      const yHides = style.overflowY !== 'visible';
      const xHides = style.overflowX !== 'visible';
      if (xHides && !scrollsX && !xScroll && (r.left < u.left - 1 || r.right > u.right + 1)) problems.push(name(el) + ' cut sideways by ' + name(up));
      if (yHides && !scrollsY && !yScroll && (r.top < u.top - 1 || r.bottom > u.bottom + 1)) problems.push(name(el) + ' cut vertically by ' + name(up));
      if (xScroll) scrollsX = true;
      if (yScroll) scrollsY = true;
    }
    if (!scrollsX && (r.left < -1 || r.right > vw + 1)) problems.push(name(el) + ' outside the window sideways');
    if (!scrollsY && (r.top < -1 || r.bottom > vh + 1)) problems.push(name(el) + ' outside the window vertically');
    if (['BUTTON', 'LABEL', 'P', 'H2', 'H3', 'OUTPUT'].includes(el.tagName) && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') problems.push(name(el) + ' text cut');
  }
  return [...new Set(problems)];`

const rect = (selector) =>
  `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
   return { left: r.left, top: r.top, width: r.width, height: r.height };`

async function geometry(driver, selector) {
  const value = await driver.executeScript(rect(selector))
  return value
}

// Waits until the sheet in `stage` fills it across one direction and every
// picture of `root` is decoded and painted, so the screenshot shows them.
async function settle(driver, root, stage, sheet) {
  await waitFor(
    () =>
      driver.executeScript(
        `const stage = document.querySelector(arguments[0]);
         const sheet = document.querySelector(arguments[1]);
         if (!stage || !sheet) return false;
         const style = getComputedStyle(stage);
         const inner = stage.getBoundingClientRect();
         const width = inner.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
         const height = inner.height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
         const r = sheet.getBoundingClientRect();
         return r.width > 100 && (Math.abs(r.width - width) <= 1 || Math.abs(r.height - height) <= 1);`,
        stage,
        sheet,
      ),
    `${sheet} to fill ${stage}`,
  )
  const decoded = await inPage(
    driver,
    `await Promise.all([...document.querySelectorAll(args[0] + ' img')].map((image) => image.decode().catch(() => {})));
     await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
     return true;`,
    root,
  )
  assert.deepEqual(decoded, { ok: true, value: true })
  await pause(200)
}

// A photo file under the data tree, which the local-file scheme serves.
function makePhoto(root, name, size) {
  const folder = path.join(root, 'com.tovanel.desktop', 'Tovanel', 'users', 'u1', 'groups', 'g1', 'originals')
  mkdirSync(folder, { recursive: true })
  const file = path.join(folder, name)
  execFileSync('convert', ['-size', size, 'gradient:#3a6ea5-#f0c040', '-quality', '90', file])
  return file
}

// The first page of `pdf` at 60 dpi: its size and RGB bytes.
function renderPage(pdf, stem) {
  execFileSync('pdftoppm', ['-r', '60', '-singlefile', pdf, stem])
  const ppm = readFileSync(`${stem}.ppm`)
  const [magic, width, height, max] = ppm.toString('latin1', 0, 40).split(/\s+/)
  assert.equal(magic, 'P6')
  assert.equal(max, '255')
  const header = `${magic}\n${width} ${height}\n${max}\n`.length
  return { width: Number(width), height: Number(height), pixels: ppm.subarray(header) }
}

describe('Print Studio in the real engine', () => {
  let appData
  let program
  let bundle
  let photos
  let opened
  before(async () => {
    appData = makeDataFolder()
    bundle = await buildStudioMount()
    const wide = makePhoto(appData, 'wide.jpg', '1600x1200')
    const tall = makePhoto(appData, 'tall.jpg', '900x1400')
    photos = [
      { photoId: 'p1', caption: 'wide', localOriginalPath: wide, localThumbnailPath: wide, metadata: { width: 1600, height: 1200 } },
      { photoId: 'p2', caption: 'tall', localOriginalPath: tall, localThumbnailPath: tall, metadata: { width: 900, height: 1400 } },
    ]
    // A recording opener: the test pattern's PDF is handed to it.
    const bin = path.join(appData, 'bin')
    mkdirSync(bin)
    opened = path.join(appData, 'opened.txt')
    writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`)
    chmodSync(path.join(bin, 'xdg-open'), 0o755)
    program = await startProgram(appData, [], { env: { PATH: `${bin}:${process.env.PATH}` } })
    const { driver } = program
    await driver.executeScript(`${bundle}\nreturn true`)
    await driver.executeScript(`
      window.__cspViolations = [];
      document.addEventListener('securitypolicyviolation', (event) =>
        window.__cspViolations.push(event.violatedDirective + ' ' + (event.blockedURI || 'inline')));`)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  const mount = (list = photos) =>
    program.driver.executeScript(`${harness}.mount(arguments[0], 'p1'); return true`, list)

  const sheetLoaded = (selector) =>
    waitFor(
      () =>
        program.driver.executeScript(
          `const image = document.querySelector(arguments[0] + ' .framed-photo__img');
           return image instanceof HTMLImageElement && image.complete && image.naturalWidth > 0;`,
          selector,
        ),
      `the picture in ${selector}`,
    )

  for (const [width, height] of [
    [920, 680],
    [1600, 950],
  ]) {
    it(`lays the studio and the final preview out at ${width}×${height}`, async () => {
      const { driver } = program
      await resizeWindow(driver, '^Tovanel$', width, height)
      await mount()
      await sheetLoaded('.studio-preview__sheet')
      await settle(driver, '.print-studio-modal', '.studio-preview__stage', '.studio-preview__sheet')
      const shot = await keepScreenshot(driver, `print-studio-${width}x${height}`)
      assert.ok(shot.length > 0)

      const modal = await geometry(driver, '.print-studio-modal')
      assert.deepEqual(modal, { left: 16, top: 16, width: width - 32, height: height - 32 })
      assert.equal((await geometry(driver, '.print-studio-header')).height, 56)
      assert.equal((await geometry(driver, '.photo-strip')).height, 88)
      const controls = await geometry(driver, '.print-studio-controls')
      assert.equal(controls.width, width <= 1080 ? 300 : 340)
      assert.equal(controls.top + controls.height, modal.top + modal.height)
      assert.deepEqual(await inPage(driver, CLIPPING_REPORT, '.print-studio-modal'), { ok: true, value: [] })
      // The controls scroll inside their column, never the page.
      const scrolling = await driver.executeScript(`
        const panel = document.querySelector('.print-studio-tabpanel');
        const page = document.scrollingElement;
        return { overflowY: getComputedStyle(panel).overflowY,
                 pageScrolls: page.scrollHeight > innerHeight || page.scrollWidth > innerWidth };`)
      assert.deepEqual(scrolling, { overflowY: 'auto', pageScrolls: false })
      // Landscape photo on the postcard: 152 × 102 mm.
      const sheet = await geometry(driver, '.studio-preview__sheet')
      assert.ok(Math.abs(sheet.height - (sheet.width * 102) / 152) <= 1, JSON.stringify(sheet))

      await driver.findElement(By.css('.studio-btn--print')).click()
      await waitFor(() => driver.executeScript(`return document.querySelector('.final-preview-dialog') !== null`), 'the final preview')
      await sheetLoaded('.final-preview-sheet')
      await settle(driver, '.final-preview-dialog', '.final-preview-stage', '.final-preview-sheet')
      await keepScreenshot(driver, `final-preview-${width}x${height}`)
      const dialog = await geometry(driver, '.final-preview-dialog')
      assert.ok(Math.abs(dialog.width - Math.min(1040, 0.96 * width)) <= 1, JSON.stringify(dialog))
      assert.ok(Math.abs(dialog.height - Math.min(720, 0.94 * height)) <= 1, JSON.stringify(dialog))
      assert.equal((await geometry(driver, '.final-preview-side')).width, 320)
      assert.deepEqual(await inPage(driver, CLIPPING_REPORT, '.final-preview-dialog'), { ok: true, value: [] })
      const side = await driver.executeScript(`
        const side = document.querySelector('.final-preview-side');
        return { overflowY: getComputedStyle(side).overflowY, bodyOverflow: document.body.style.overflow,
                 pageScrolls: document.scrollingElement.scrollHeight > innerHeight };`)
      assert.deepEqual(side, { overflowY: 'auto', bodyOverflow: 'hidden', pageScrolls: false })
      const finalSheet = await geometry(driver, '.final-preview-sheet')
      assert.ok(Math.abs(finalSheet.height - (finalSheet.width * 102) / 152) <= 1, JSON.stringify(finalSheet))

      // Escape closes the preview first, then the studio.
      await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
      await waitFor(() => driver.executeScript(`return document.querySelector('.final-preview-dialog') === null`), 'the preview to close')
      assert.equal(await driver.executeScript(`return document.body.style.overflow`), '')
      const closedBefore = await driver.executeScript(`return ${harness}.closed`)
      await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
      await waitFor(async () => (await driver.executeScript(`return ${harness}.closed`)) === closedBefore + 1, 'the studio to close')
    })
  }

  it('draws the autumn stickers and the vintage filter under the page policy', async () => {
    const { driver } = program
    await mount()
    await sheetLoaded('.studio-preview__sheet')
    await driver.findElement(By.xpath(`//button[normalize-space()='Seasonal']`)).click()
    await driver.findElement(By.css('.frame-panel__item[data-frame="autumn"]')).click()
    await driver.findElement(By.xpath(`//button[.//span[normalize-space()='Vintage']]`)).click()
    const drawn = await waitFor(
      () =>
        driver.executeScript(`
          const stickers = [...document.querySelectorAll('.studio-preview__sheet .seasonal-corners__img')];
          if (stickers.length !== 4 || !stickers.every((image) => image.complete && image.naturalWidth > 0)) return null;
          return { turns: stickers.map((image) => getComputedStyle(image).transform),
                   filter: getComputedStyle(document.querySelector('.studio-preview__sheet .framed-photo__img')).filter };`),
      'the stickers',
    )
    assert.equal(drawn.turns[0], 'none')
    assert.equal(drawn.turns.length, 4)
    assert.match(drawn.filter, /sepia\(0\.65\)/)
    assert.deepEqual(await driver.executeScript('return window.__cspViolations'), [])
  })


  it('serves the photo through the address the page builds', async () => {
    const reply = await inPage(
      program.driver,
      `return await new Promise((resolve) => { const image = new Image();
         image.onload = () => resolve(image.naturalWidth); image.onerror = () => resolve(-1); image.src = args[0]; });`,
      toAssetUrl(photos[0].localOriginalPath),
    )
    assert.deepEqual(reply, { ok: true, value: 1600 })
  })
})

// The roads out of the studio, opened from a photo card of the real dashboard:
// a private CUPS whose default queue writes a PDF, a recording opener on PATH,
// and the GTK save dialog.
describe('Print Studio from a photo card of the dashboard', () => {
  let appData
  let program
  let cups
  let opened
  let refuse
  let driver
  const find = (css, wait = 60000) => driver.wait(until.elementLocated(By.css(css)), wait, css)
  const shows = (css) => driver.executeScript('return document.querySelector(arguments[0]) !== null', css)
  const alerts = () => driver.executeScript('return window.__alerts')

  before(async () => {
    appData = makeDataFolder()
    const wide = makePhoto(appData, 'wide.jpg', '1600x1200')
    seedPhotos(appData, 'guest-local', 'seeded', { p1: wide })
    const bin = path.join(appData, 'bin')
    mkdirSync(bin)
    opened = path.join(appData, 'opened.txt')
    refuse = path.join(appData, 'refuse-to-open')
    writeFileSync(
      path.join(bin, 'xdg-open'),
      `#!/bin/sh\n[ -e '${refuse}' ] && exit 4\nprintf '%s\\n' "$@" >> '${opened}'\n`,
    )
    chmodSync(path.join(bin, 'xdg-open'), 0o755)
    cups = await startPrivateCups()
    program = await startProgram(appData, [], {
      env: { PATH: `${bin}:${process.env.PATH}`, CUPS_SERVER: cups.server },
    })
    driver = program.driver
    await enterAsGuest(driver)
    await chooseFirstGroup(driver)
    await driver.wait(
      async () => (await driver.findElements(By.css('.photo-pane--available .photo-tile'))).length === 1,
      60000,
      'the photo card',
    )
    // Print errors are alerts; kept instead of blocking the driver.
    await driver.executeScript('window.__alerts = []; window.alert = (text) => window.__alerts.push(String(text))')
  })
  after(async () => {
    await program?.stop()
    await cups?.stop()
    removeDataFolder(appData)
  })

  const openStudio = async () => {
    await (await find('.photo-pane--available .photo-tile .photo-print-btn')).click()
    await waitFor(
      () =>
        driver.executeScript(
          `const image = document.querySelector('.studio-preview__sheet .framed-photo__img');
           return image instanceof HTMLImageElement && image.complete && image.naturalWidth > 0;`,
        ),
      'the picture in the studio',
    )
  }
  const closeStudio = async () => {
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
    await waitFor(async () => !(await shows('.print-studio-modal')), 'the studio to close')
  }

  it('prints the autumn frame with the vintage filter into a PDF whose page holds the image', async () => {
    await openStudio()
    await driver.findElement(By.xpath(`//button[normalize-space()='Seasonal']`)).click()
    await driver.findElement(By.css('.frame-panel__item[data-frame="autumn"]')).click()
    await driver.findElement(By.xpath(`//button[.//span[normalize-space()='Vintage']]`)).click()
    await (await find('.studio-btn--print')).click()
    await (await find('.final-preview-print')).click()
    await waitFor(async () => !(await shows('.final-preview-dialog')), 'the print to end', 2400)
    assert.deepEqual(await alerts(), [])
    await waitFor(() => existsSync(cups.output) && statSync(cups.output).size > 0 && cups.idle(), 'the printed PDF', 2400)
    const page = renderPage(cups.output, path.join(appData, 'printed'))
    const colours = new Set()
    let red = 0
    let blueMost = -255
    for (let at = 0; at < page.pixels.length; at += 3) {
      const [r, g, b] = page.pixels.subarray(at, at + 3)
      colours.add((r << 16) | (g << 8) | b)
      if (r - g > 80 && r - b > 80) red += 1
      blueMost = Math.max(blueMost, b - r)
    }
    assert.ok(colours.size > 50, `only ${colours.size} colours on the printed page`)
    // The autumn frame's deep red border and stickers.
    assert.ok(red > 500, `only ${red} red dots`)
    // The photo runs from blue to yellow; the vintage tone leaves no blue.
    assert.ok(blueMost < 40, `blue left: ${blueMost}`)
    await closeStudio()
  })

  it('hands the test pattern PDF to the opener', async () => {
    await openStudio()
    await (await find('.studio-btn--print')).click()
    await (await find('.final-preview-pattern')).click()
    const line = await waitFor(
      () => existsSync(opened) && readFileSync(opened, 'utf8').split('\n').find((entry) => entry.endsWith('.pdf')),
      'the opener to be called',
      1200,
    )
    assert.match(path.basename(line), /^tovanel_test_pattern_\d+\.pdf$/)
    assert.equal(readFileSync(line).subarray(0, 5).toString(), '%PDF-')
    assert.deepEqual(await alerts(), [])
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
    await waitFor(async () => !(await shows('.final-preview-dialog')), 'the preview to close')
    await closeStudio()
  })

  it('tells a failed test page in a dialog of its own, under the program name', async () => {
    writeFileSync(refuse, '')
    await openStudio()
    await (await find('.studio-btn--print')).click()
    await (await find('.final-preview-pattern')).click()
    const message = await find('[role="alertdialog"].msg-dialog--error')
    const text = async (css) => (await message.findElement(By.css(css))).getAttribute('textContent')
    assert.equal(await text('.msg-dialog-title'), 'Tovanel')
    assert.match(await text('.msg-dialog-message'), /^Print error: .*xdg-open failed with status 4/)
    assert.equal(await text('.msg-dialog-close'), 'Close')
    assert.deepEqual(await alerts(), [])
    assert.equal(xdotool('search', '--name', '^JavaScript'), '')
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
    await waitFor(async () => !(await shows('[role="alertdialog"]')), 'the message to close')
    assert.ok(await shows('.final-preview-dialog'), 'the preview stays')
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
    await waitFor(async () => !(await shows('.final-preview-dialog')), 'the preview to close')
    await closeStudio()
    rmSync(refuse)
  })

  it('exports a JPEG through the save dialog, and a cancelled dialog shows nothing', async () => {
    await openStudio()
    const exportButtonPath = By.xpath(`//button[normalize-space()='Save as file']`)
    const exportButton = () => driver.findElement(exportButtonPath)
    const target = path.join(appData, 'print.jpg')
    await (await exportButton()).click()
    await saveAs('Save print file', target)
    const saved = await find('[role="alertdialog"] .msg-dialog-title', 120000)
    assert.equal(await saved.getAttribute('textContent'), `Saved: ${target}`)
    assert.deepEqual([...readFileSync(target).subarray(0, 3)], [0xff, 0xd8, 0xff])
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE)
    await waitFor(async () => !(await shows('[role="alertdialog"]')), 'the message to close')

    await (await exportButton()).click()
    await cancelDialog('Save print file')
    await waitFor(() => program.commands().filter((line) => line.includes('export_print_image')).length === 2, 'the second export')
    // While the export runs the button reads "Saving…", so it may not be found yet.
    await waitFor(async () => {
      const buttons = await driver.findElements(exportButtonPath)
      return buttons.length === 1 && (await buttons[0].isEnabled())
    }, 'the export button back')
    // Give a message the time it would take to show.
    await pause(1000)
    assert.equal(await driver.executeScript(`return document.querySelectorAll('[role="alertdialog"]').length`), 0)
    assert.deepEqual(await alerts(), [])
    assert.ok(await shows('.print-studio-modal'))
  })
})
