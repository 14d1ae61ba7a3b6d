import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toAssetUrl } from '../api/assetUrl.js'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge } from '../testing/fakeBridge.js'
import { VIEWER_LABELS, viewerErrorText } from '../viewer/viewerLabels.js'
import { ImageViewerWindow } from './ImageViewerWindow.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const FOLDER = ['/p/a.jpg', '/p/b.png', '/p/c.tif']

let bridge

// Lets every settled command answer reach the page.
const settle = () => act(async () => {})

async function renderViewer(session, extra = {}) {
  bridge = installFakeBridge({
    viewer_get_session: session,
    viewer_list_folder_images: FOLDER,
    viewer_display_src: ({ path }) => path,
    ...extra,
  })
  render(
    <LanguageProvider initialLanguage="en">
      <ImageViewerWindow />
    </LanguageProvider>,
  )
  await settle()
}

const image = () => document.querySelector('.iv-image')
const counter = () => document.querySelector('.iv-counter')?.textContent ?? null
const key = (name) => act(async () => fireEvent.keyDown(window, { key: name }))
const click = (name) => act(async () => fireEvent.click(screen.getByRole('button', { name })))
const transform = () => image().style.transform
// jsdom has no PointerEvent: a mouse event that carries the pointer's id.
function pointer(target, type, pointerId, clientX, clientY) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY })
  Object.defineProperty(event, 'pointerId', { value: pointerId })
  return act(() => target.dispatchEvent(event))
}

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
  bridge?.remove()
})

it('titles its window in the page language', async () => {
  await renderViewer({ current: '/p/b.png', playlist: ['/p/b.png'] })
  expect(document.title).toBe('Myrtel Image Viewer')
})

describe('the playlist', () => {
  // [case, session, listing answer, expected playlist size, shown path, folder listed]
  const table = [
    ['a single entry lists the folder', { current: '/p/b.png', playlist: ['/p/b.png'] }, FOLDER, '2 / 3', '/p/b.png', true],
    ['no playlist lists the folder', { current: '/p/c.tif', playlist: [] }, FOLDER, '3 / 3', '/p/c.tif', true],
    ['a longer playlist is taken as it is', { current: '/q/2.jpg', playlist: ['/q/1.jpg', '/q/2.jpg'] }, FOLDER, '2 / 2', '/q/2.jpg', false],
    ['current missing from the list shows the first', { current: '/q/x.jpg', playlist: ['/q/1.jpg', '/q/2.jpg'] }, FOLDER, '1 / 2', '/q/1.jpg', false],
    ['a listing that writes the path otherwise shows the first', { current: 'C:\\p\\b.png', playlist: [] }, ['C:/p/a.jpg', 'C:/p/b.png'], '1 / 2', 'C:/p/a.jpg', true],
    ['a failed listing gives the current file alone', { current: '/p/b.png', playlist: [] }, () => Promise.reject('no'), null, '/p/b.png', true],
  ]
  it.each(table)('%s', async (_, session, listing, shownCounter, shown, listed) => {
    await renderViewer(session, { viewer_list_folder_images: listing })
    expect(counter()).toBe(shownCounter)
    expect(image().getAttribute('src')).toBe(toAssetUrl(shown))
    expect(bridge.calls('viewer_list_folder_images')).toEqual(listed ? [{ path: session.current }] : [])
    // One picture: no navigation and the arrows stay put.
    if (shownCounter === null) {
      expect(screen.queryByRole('button', { name: /Next/ })).toBeNull()
      await key('ArrowRight')
      expect(bridge.calls('viewer_display_src')).toHaveLength(1)
    }
  })

  it.each([
    ['no session', null],
    ['an empty current file', { current: '', playlist: ['/p/a.jpg', '/p/b.png'] }],
    ['a failed session read', () => Promise.reject('locked')],
  ])('%s waits with the loading text', async (_, session) => {
    await renderViewer(session)
    expect(image()).toBeNull()
    expect(document.querySelector('.iv-empty').textContent).toBe('Loading…')
    expect(counter()).toBeNull()
  })

  it('steps with wrap-around and loads again on viewer-reload', async () => {
    await renderViewer({ current: '/p/a.jpg', playlist: [] })
    await key('ArrowLeft')
    expect(counter()).toBe('3 / 3')
    await click('Next ›')
    expect(counter()).toBe('1 / 3')
    await key('ArrowRight')
    await settle()
    expect(image().getAttribute('src')).toBe(toAssetUrl('/p/b.png'))
    bridge.set('viewer_get_session', { current: '/z/2.jpg', playlist: ['/z/1.jpg', '/z/2.jpg', '/z/3.jpg', '/z/4.jpg'] })
    await act(async () => bridge.emit('viewer-reload'))
    await settle()
    expect(counter()).toBe('2 / 4')
    expect(image().getAttribute('src')).toBe(toAssetUrl('/z/2.jpg'))
  })

  it('draws the display copy, drops a late answer and falls back to the file itself', async () => {
    const late = deferred()
    await renderViewer(
      { current: '/p/a.jpg', playlist: ['/p/a.heic', '/p/b.jpg', '/p/c.jpg'] },
      {
        viewer_display_src: ({ path }) => {
          if (path === '/p/a.heic') return '/cache/a.png'
          if (path === '/p/b.jpg') return late.promise
          return Promise.reject('{"code":"VIEWER_UNSUPPORTED_FORMAT"}')
        },
      },
    )
    expect(image().getAttribute('src')).toBe(toAssetUrl('/cache/a.png'))
    await key('ArrowRight')
    // Until its answer comes the stage says it is loading.
    expect(image()).toBeNull()
    await key('ArrowRight')
    await settle()
    expect(image().getAttribute('src')).toBe(toAssetUrl('/p/c.jpg'))
    await act(async () => late.resolve('/cache/b-late.png'))
    expect(image().getAttribute('src')).toBe(toAssetUrl('/p/c.jpg'))
    // Every export is sent the source file, not its display copy.
    await key('ArrowRight')
    await settle()
    await click('Save')
    expect(bridge.calls('export_image')[0].inputPath).toBe('/p/a.heic')
  })
})

describe('while the next picture loads', () => {
  const loading = () => document.querySelector('.iv-empty')?.textContent ?? null
  const drawImage = () => act(() => fireEvent.load(image()))

  it('says so until the picture the counter names is drawn, and exports that picture', async () => {
    const copy = deferred()
    await renderViewer(
      { current: '/p/a.jpg', playlist: ['/p/a.jpg', '/p/big.heic'] },
      {
        viewer_display_src: ({ path }) => (path === '/p/big.heic' ? copy.promise : path),
        export_image: () => Promise.reject('{"code":"VIEWER_EXPORT_CANCELLED"}'),
      },
    )
    // [step, counter, picture on the stage (null: none), loading text]
    const seen = []
    const look = (step) =>
      seen.push([step, counter(), image() && !image().hidden ? image().getAttribute('src') : null, loading()])
    look('first answered')
    await drawImage()
    look('first drawn')
    await key('ArrowRight')
    look('next asked')
    await click('Save')
    await act(async () => copy.resolve('/cache/big.png'))
    look('copy made')
    await drawImage()
    look('copy drawn')
    // Keys wait for the close hold after the cancelled export.
    await act(() => vi.advanceTimersByTime(600))
    await key('ArrowLeft')
    look('back, answered at once')
    await drawImage()
    look('back, drawn')
    expect(seen).toEqual([
      ['first answered', '1 / 2', null, 'Loading…'],
      ['first drawn', '1 / 2', toAssetUrl('/p/a.jpg'), null],
      ['next asked', '2 / 2', null, 'Loading…'],
      ['copy made', '2 / 2', null, 'Loading…'],
      ['copy drawn', '2 / 2', toAssetUrl('/cache/big.png'), null],
      ['back, answered at once', '1 / 2', null, 'Loading…'],
      ['back, drawn', '1 / 2', toAssetUrl('/p/a.jpg'), null],
    ])
    expect(bridge.calls('export_image').map((call) => call.inputPath)).toEqual(['/p/big.heic'])
  })

  it('starts the resize dialog from the new picture, and a picture that cannot be drawn ends the wait', async () => {
    await renderViewer(
      { current: '/p/a.png', playlist: ['/p/a.png', '/p/b.tif'] },
      { viewer_display_src: ({ path }) => (path === '/p/b.tif' ? Promise.reject('no copy') : path) },
    )
    Object.defineProperty(image(), 'naturalWidth', { value: 400 })
    Object.defineProperty(image(), 'naturalHeight', { value: 300 })
    await drawImage()
    await key('ArrowRight')
    await settle()
    expect(image().getAttribute('src')).toBe(toAssetUrl('/p/b.tif'))
    expect(loading()).toBe('Loading…')
    await act(() => fireEvent.error(image()))
    expect(loading()).toBeNull()
    expect(image().hidden).toBe(false)
    await click('Resize')
    const fields = screen.getByRole('dialog', { name: 'Resize' }).querySelectorAll('input[type="number"]')
    expect([...fields].map((field) => field.value)).toEqual(['', ''])
  })
})

describe('zoom, rotation and pan', () => {
  beforeEach(() => renderViewer({ current: '/p/a.jpg', playlist: [] }))

  it('keeps the zoom within 0.1 and 8', async () => {
    for (let i = 0; i < 12; i += 1) await key('+')
    expect(transform()).toBe('translate(0px, 0px) scale(8) rotate(0deg)')
    await click('Zoom out')
    expect(transform()).toContain(`scale(${8 / 1.2})`)
    const stage = document.querySelector('.iv-stage')
    for (let i = 0; i < 60; i += 1) await act(() => fireEvent.wheel(stage, { deltaY: 100 }))
    expect(transform()).toContain('scale(0.1)')
    await act(() => fireEvent.wheel(stage, { deltaY: -100 }))
    expect(transform()).toContain(`scale(${0.1 * 1.1})`)
    const event = new WheelEvent('wheel', { deltaY: 100, cancelable: true, bubbles: true })
    await act(() => stage.dispatchEvent(event))
    expect(event.defaultPrevented).toBe(true)
  })

  it('turns in quarters and sets the turn back on stepping', async () => {
    await click('Rotate left')
    expect(transform()).toContain('rotate(270deg)')
    await click('Rotate left')
    await click('Rotate right')
    await click('Rotate right')
    expect(transform()).toContain('rotate(0deg)')
    for (let i = 0; i < 4; i += 1) await key('r')
    expect(transform()).toContain('rotate(0deg)')
    await key('R')
    await key('-')
    expect(transform()).toBe(`translate(0px, 0px) scale(${1 / 1.2}) rotate(90deg)`)
    // Resetting the view keeps the turn.
    await key('0')
    expect(transform()).toBe('translate(0px, 0px) scale(1) rotate(90deg)')
    await key('ArrowRight')
    await settle()
    expect(transform()).toBe('translate(0px, 0px) scale(1) rotate(0deg)')
  })

  it('pans by screen pixels whatever the zoom, and a double click resets', async () => {
    const stage = document.querySelector('.iv-stage')
    stage.setPointerCapture = vi.fn()
    stage.releasePointerCapture = vi.fn(() => {
      throw new Error('gone')
    })
    await key('=')
    await key('=')
    await pointer(stage, 'pointerdown', 7, 100, 100)
    await pointer(stage, 'pointermove', 7, 130, 80)
    await pointer(stage, 'pointerup', 7, 130, 80)
    expect(stage.setPointerCapture).toHaveBeenCalledWith(7)
    expect(stage.releasePointerCapture).toHaveBeenCalledWith(7)
    await pointer(stage, 'pointermove', 7, 500, 500)
    expect(transform()).toBe(`translate(30px, -20px) scale(${1.2 * 1.2}) rotate(0deg)`)
    await pointer(stage, 'pointerdown', 8, 0, 0)
    await pointer(stage, 'pointermove', 8, -5, 5)
    expect(transform()).toContain('translate(25px, -15px)')
    await act(() => fireEvent.doubleClick(stage))
    expect(transform()).toBe('translate(0px, 0px) scale(1) rotate(0deg)')
  })
})

describe('exports', () => {
  const config = (rotateDegrees, format, resize = null) => ({ rotateDegrees, resize, format, quality: 100 })
  // [file, steps before, button, command, arguments]
  const table = [
    ['/p/a.png', ['Rotate right'], 'Save', 'export_image', { inputPath: '/p/a.png', config: config(90, 'png'), dialogTitle: 'Save image' }],
    ['/p/a.jpg', ['Rotate left'], 'Save', 'export_image', { inputPath: '/p/a.jpg', config: config(270, 'jpeg'), dialogTitle: 'Save image' }],
    ['/p/a.tif', [], 'Save', 'export_image', { inputPath: '/p/a.tif', config: config(0, 'tiff'), dialogTitle: 'Save image' }],
    ['/p/a.TIFF', [], 'Save', 'export_image', { inputPath: '/p/a.TIFF', config: config(0, 'tiff'), dialogTitle: 'Save image' }],
    ['/p/a.webp', [], 'Save', 'export_image', { inputPath: '/p/a.webp', config: config(0, 'webp'), dialogTitle: 'Save image' }],
    ['/p/noext', [], 'Save', 'export_image', { inputPath: '/p/noext', config: config(0, 'jpeg'), dialogTitle: 'Save image' }],
    ['/p/a.heic', [], 'Save', 'export_image', { inputPath: '/p/a.heic', config: config(0, 'jpeg'), dialogTitle: 'Save image' }],
    ['/p/a.jpg', [], 'PNG', 'export_image', { inputPath: '/p/a.jpg', config: config(0, 'png'), dialogTitle: 'Save image' }],
    ['/p/a.png', [], 'JPG', 'export_image', { inputPath: '/p/a.png', config: config(0, 'jpeg'), dialogTitle: 'Save image' }],
    ['/p/a.png', ['Rotate right'], 'WebP', 'export_image', { inputPath: '/p/a.png', config: config(90, 'webp'), dialogTitle: 'Save image' }],
    ['/p/a.png', [], 'TIFF', 'export_image', { inputPath: '/p/a.png', config: config(0, 'tiff'), dialogTitle: 'Save image' }],
    ['/p/a.png', ['Rotate right'], 'Icon (.ico)', 'export_ico', { inputPath: '/p/a.png', sizes: null, dialogTitle: 'Save icon' }],
    ['/p/a.png', [], 'To PDF', 'export_pdf', { inputPaths: ['/p/a.png'], dialogTitle: 'Save PDF' }],
  ]
  it.each(table)('%s, %j, %s sends %s', async (file, steps, button, command, args) => {
    await renderViewer({ current: file, playlist: [] }, { viewer_list_folder_images: [file], [command]: '/out/x' })
    for (const name of steps) await click(name)
    await click(button)
    await settle()
    const sent = bridge.calls(command)
    expect(sent).toEqual([args])
    // The members go in this order.
    expect(JSON.stringify(sent[0])).toBe(JSON.stringify(args))
    const dialog = screen.getByRole('alertdialog', { name: 'Success' })
    expect(dialog.querySelector('.msg-dialog-title').textContent).toBe('Saved')
    expect(dialog.querySelector('.msg-dialog-message').textContent).toBe('Saved to:\n/out/x')
  })

  it.each([
    ['{"code":"VIEWER_EXPORT_CANCELLED"}', null],
    ['VIEWER_EXPORT_CANCELLED', null],
    ['{"code":"VIEWER_FILE_NOT_FOUND","params":{"path":"/p/a.png"}}', 'File not found.'],
    ['{"code":"VIEWER_UNSUPPORTED_FORMAT"}', 'Unsupported format.'],
    ['{"code":"VIEWER_EXPORT_FAILED"}', 'Failed to save.'],
    ['disk full', 'Failed to save.'],
    [new Error('x'), 'Failed to save.'],
  ])('a failure %s shows %s', async (error, text) => {
    await renderViewer({ current: '/p/a.png', playlist: [] }, { export_image: () => Promise.reject(error) })
    await click('Save')
    await settle()
    const dialog = screen.queryByRole('alertdialog')
    if (text === null) {
      expect(dialog).toBeNull()
    } else {
      expect(dialog.querySelector('.msg-dialog-title').textContent).toBe('Error')
      expect(dialog.querySelector('.msg-dialog-message').textContent).toBe(text)
    }
    expect(screen.getByRole('button', { name: 'Save' }).disabled).toBe(false)
  })

  it('disables the actions while busy, keeps the path it started with and ignores keys until 600 ms after', async () => {
    const answer = deferred()
    await renderViewer({ current: '/p/a.jpg', playlist: [] }, { export_pdf: () => answer.promise })
    await click('To PDF')
    const actions = document.querySelectorAll('.iv-group--actions .iv-btn')
    expect([...actions].map((button) => button.disabled)).toEqual(Array(8).fill(true))
    expect(screen.getByRole('button', { name: 'Next ›' }).disabled).toBe(false)
    await key('ArrowRight')
    await key('+')
    await key('Escape')
    expect(counter()).toBe('1 / 3')
    expect(transform()).toContain('scale(1)')
    // The navigation buttons stay usable.
    await click('Next ›')
    expect(counter()).toBe('2 / 3')
    await act(async () => answer.reject('{"code":"VIEWER_EXPORT_CANCELLED"}'))
    expect(bridge.calls('export_pdf')).toEqual([{ inputPaths: ['/p/a.jpg'], dialogTitle: 'Save PDF' }])
    expect(screen.getByRole('button', { name: 'Save' }).disabled).toBe(false)
    await act(() => vi.advanceTimersByTime(599))
    await key('ArrowRight')
    await key('Escape')
    expect(counter()).toBe('2 / 3')
    expect(bridge.calls('plugin:window|close')).toEqual([])
    await act(() => vi.advanceTimersByTime(1))
    await key('ArrowRight')
    expect(counter()).toBe('3 / 3')
    await key('Escape')
    expect(bridge.calls('plugin:window|close')).toEqual([{}])
  })
})

describe('closing', () => {
  it('listens for the close request and ends the window unless an export holds it', async () => {
    await renderViewer({ current: '/p/a.jpg', playlist: [] }, { export_image: () => Promise.reject('{"code":"VIEWER_EXPORT_CANCELLED"}') })
    expect(bridge.listening('tovanel://close-requested')).toBe(1)
    expect(bridge.listening('viewer-reload')).toBe(1)
    await click('✕ Close')
    expect(bridge.calls('plugin:window|close')).toEqual([{}])
    expect(bridge.calls('plugin:window|destroy')).toEqual([])
    await click('Save')
    await settle()
    expect(screen.queryByRole('alertdialog')).toBeNull()
    for (const wait of [0, 300, 299]) {
      await act(() => vi.advanceTimersByTime(wait))
      await act(async () => bridge.emit('tovanel://close-requested'))
    }
    expect(bridge.calls('plugin:window|destroy')).toEqual([])
    await act(() => vi.advanceTimersByTime(1))
    await act(async () => bridge.emit('tovanel://close-requested'))
    expect(bridge.calls('plugin:window|destroy')).toEqual([{}])
  })

  it('stops listening when it goes, and a refused subscription shows nothing', async () => {
    bridge = installFakeBridge({ viewer_get_session: null })
    const view = render(
      <LanguageProvider initialLanguage="en">
        <ImageViewerWindow />
      </LanguageProvider>,
    )
    await settle()
    view.unmount()
    expect(bridge.listening('tovanel://close-requested')).toBe(0)
    expect(bridge.listening('viewer-reload')).toBe(0)
    bridge.set('plugin:event|listen', () => Promise.reject('Command plugin:event|listen not allowed by ACL'))
    render(
      <LanguageProvider initialLanguage="en">
        <ImageViewerWindow />
      </LanguageProvider>,
    )
    await settle()
    expect(document.querySelector('.iv-empty')).not.toBeNull()
  })
})

describe('the resize dialog', () => {
  async function openWith(width, height) {
    await renderViewer(
      { current: '/p/a.png', playlist: [] },
      { viewer_list_folder_images: ['/p/a.png'], export_image: '/out/a.png' },
    )
    if (width > 0) {
      Object.defineProperty(image(), 'naturalWidth', { value: width })
      Object.defineProperty(image(), 'naturalHeight', { value: height })
      await act(() => fireEvent.load(image()))
    }
    await click('Resize')
    const dialog = screen.getByRole('dialog', { name: 'Resize' })
    const [widthField, heightField] = dialog.querySelectorAll('input[type="number"]')
    const keep = dialog.querySelector('input[type="checkbox"]')
    return { dialog, widthField, heightField, keep }
  }
  const type = (field, text) => act(() => fireEvent.change(field, { target: { value: text } }))

  it('starts from the picture size, takes the focus and follows the ratio, halves rounding up', async () => {
    const { dialog, widthField, heightField, keep } = await openWith(400, 300)
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(document.activeElement).toBe(widthField)
    expect([widthField.value, heightField.value, keep.checked]).toEqual(['400', '300', true])
    // [field, typed, expected width, expected height]
    const steps = [
      [widthField, '2', '2', '2'], // 1.5 rounds up
      [widthField, '6', '6', '5'], // 4.5 rounds up
      [heightField, '7', '9', '7'], // 9.33
      [heightField, '0', '9', '0'], // not above 0: the other stays
      [widthField, '', '', '0'],
    ]
    for (const [field, typed, width, height] of steps) {
      await type(field, typed)
      expect([widthField.value, heightField.value], typed).toEqual([width, height])
    }
    await act(() => fireEvent.click(keep))
    await type(widthField, '100')
    expect(heightField.value).toBe('0')
    await act(() => fireEvent.click(keep))
    expect(heightField.value).toBe('75')
    await type(heightField, '50')
    await click('Apply')
    expect(screen.queryByRole('dialog')).toBeNull()
    await settle()
    expect(bridge.calls('export_image')).toEqual([
      {
        inputPath: '/p/a.png',
        config: { rotateDegrees: 0, resize: { width: 67, height: 50, keepAspect: true }, format: 'png', quality: 100 },
        dialogTitle: 'Save image',
      },
    ])
  })

  // [right turns, rotateDegrees sent, the size offered, height for a typed width of 1280]
  it.each([
    [0, 0, ['2560', '1600'], '800'],
    [1, 90, ['1600', '2560'], '2048'],
    [2, 180, ['2560', '1600'], '800'],
    [3, 270, ['1600', '2560'], '2048'],
  ])('after %i right turns offers the size on screen and sends the size typed', async (turns, degrees, offered, typedHeight) => {
    await openWith(2560, 1600)
    await act(() => fireEvent.click(screen.getByRole('button', { name: 'Cancel' })))
    for (let turn = 0; turn < turns; turn += 1) await click('Rotate right')
    const send = async (typedWidth) => {
      await click('Resize')
      const dialog = screen.getByRole('dialog', { name: 'Resize' })
      const [width, height] = dialog.querySelectorAll('input[type="number"]')
      expect([width.value, height.value]).toEqual(offered)
      if (typedWidth) await type(width, typedWidth)
      const sent = [width.value, height.value]
      await click('Apply')
      await settle()
      // the saved message
      await key('Escape')
      return sent
    }
    expect(await send(null)).toEqual(offered)
    expect(await send('1280')).toEqual(['1280', typedHeight])
    const resized = (width, height) => ({ rotateDegrees: degrees, resize: { width, height, keepAspect: true }, format: 'png', quality: 100 })
    expect(bridge.calls('export_image').map(({ config }) => config)).toEqual([
      resized(Number(offered[0]), Number(offered[1])),
      resized(1280, Number(typedHeight)),
    ])
  })

  it('opened before any picture has loaded starts empty, links nothing and applies nothing', async () => {
    const { widthField, heightField, keep } = await openWith(0, 0)
    expect([widthField.value, heightField.value, keep.checked]).toEqual(['', '', true])
    await type(widthField, '640')
    expect(heightField.value).toBe('')
    await click('Apply')
    expect(screen.getByRole('dialog')).not.toBeNull()
    await type(heightField, '480')
    await act(() => fireEvent.click(keep))
    await click('Apply')
    await settle()
    expect(bridge.calls('export_image')[0].config.resize).toEqual({ width: 640, height: 480, keepAspect: false })
  })

  it.each([
    ['Cancel', (dialog) => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }), dialog)],
    ['the backdrop', (dialog) => fireEvent.click(dialog.parentElement)],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
  ])('%s closes it without an export, and keys meanwhile act on nothing else', async (_, close) => {
    const { dialog } = await openWith(10, 10)
    await act(() => fireEvent.click(dialog))
    await key('r')
    expect(transform()).toContain('rotate(0deg)')
    expect(screen.getByRole('dialog')).toBe(dialog)
    await act(() => close(dialog))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(bridge.calls('export_image')).toEqual([])
    expect(bridge.calls('plugin:window|close')).toEqual([])
  })
})

describe('labels', () => {
  it('hold the same 32 keys in every language and map the error codes', () => {
    const keys = Object.keys(VIEWER_LABELS.ko)
    expect(keys).toHaveLength(32)
    expect(Object.keys(VIEWER_LABELS)).toEqual(['ko', 'en', 'ja', 'zh'])
    for (const lang of ['en', 'ja', 'zh']) expect(Object.keys(VIEWER_LABELS[lang])).toEqual(keys)
    expect(VIEWER_LABELS.zh.savedMsg).toBe('已保存到:\n{path}')
    expect(VIEWER_LABELS.ko.toIco).toBe('아이콘(.ico)')
    const en = VIEWER_LABELS.en
    expect(['VIEWER_FILE_NOT_FOUND', 'VIEWER_UNSUPPORTED_FORMAT', 'VIEWER_EXPORT_FAILED', 'OTHER'].map((code) => viewerErrorText(en, code))).toEqual([
      'File not found.',
      'Unsupported format.',
      'Failed to save.',
      'Failed to save.',
    ])
  })

  it('follow the page language, with the toolbar in its order', async () => {
    bridge = installFakeBridge({ viewer_get_session: { current: '/p/a.jpg', playlist: [] }, viewer_list_folder_images: FOLDER, viewer_display_src: ({ path }) => path })
    render(
      <LanguageProvider initialLanguage="ja">
        <ImageViewerWindow />
      </LanguageProvider>,
    )
    await settle()
    const groups = [...document.querySelectorAll('.iv-toolbar > .iv-group')]
    expect(groups.map((group) => group.className)).toEqual(['iv-group', 'iv-group', 'iv-group iv-group--actions', 'iv-group iv-group--end'])
    expect(groups.map((group) => [...group.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent))).toEqual([
      ['‹ 前へ', '次へ ›'],
      ['縮小', '拡大', 'リセット', '左に回転', '右に回転'],
      ['保存', 'サイズ変更', 'JPG', 'PNG', 'WebP', 'TIFF', 'アイコン(.ico)', 'PDFに変換'],
      ['✕ 閉じる'],
    ])
    expect(document.querySelector('.iv-btn.primary').textContent).toBe('保存')
    expect(document.querySelector('.iv-btn.ghost').textContent).toBe('✕ 閉じる')
    expect(image().getAttribute('alt')).toBe('')
    expect(image().getAttribute('draggable')).toBe('false')
  })
})
