import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge } from './fakeBridge.testkit.js'
import { PrintStudio } from './PrintStudio.jsx'
import { startingConfig } from './printCatalog.js'

const photo = (photoId, metadata, extra = {}) => ({
  photoId,
  caption: `caption ${photoId}`,
  uploaderName: 'mina',
  localThumbnailPath: `/cache/${photoId}_thumb.jpg`,
  metadata,
  ...extra,
})

// Pictures load only when the test says so.
class FakeImage {
  static made = []
  constructor() {
    this.onload = null
    FakeImage.made.push(this)
  }
  finish(width, height) {
    this.naturalWidth = width
    this.naturalHeight = height
    this.onload?.()
  }
}

function renderStudio({ photos, initialPhotoId = photos[0].photoId, onExport, onClose } = {}) {
  const exportSpy = onExport ?? vi.fn(() => Promise.resolve())
  const closeSpy = onClose ?? vi.fn()
  const view = render(
    <LanguageProvider initialLanguage="en">
      <PrintStudio
        photos={photos}
        initialPhotoId={initialPhotoId}
        onClose={closeSpy}
        onExport={exportSpy}
      />
    </LanguageProvider>,
  )
  return { ...view, onExport: exportSpy, onClose: closeSpy }
}

const flush = () => act(async () => {})

async function exportNow(onExport) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Save as file' }))
  })
  return onExport.mock.calls.at(-1)[0]
}

const tab = (name) => fireEvent.click(screen.getByRole('tab', { name }))
const sheetImage = () => screen.getByTestId('studio-sheet').querySelector('.framed-photo__img')

let bridge
beforeEach(() => {
  FakeImage.made = []
  vi.stubGlobal('Image', FakeImage)
  bridge = installFakeBridge({ viewer_display_src: ({ path }) => `${path}.display.jpg` })
})

afterEach(() => {
  delete window.__TOVANEL_INTERNALS__
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('PrintStudio', () => {
  it('is a modal dialog that starts from the default request and adds the photo id on send', async () => {
    const { onExport } = renderStudio({ photos: [photo('p1', { width: 3000, height: 4000 })] })
    const dialog = screen.getByRole('dialog', { name: 'Print Studio' })
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }))
    // One photo: no strip.
    expect(dialog.querySelector('.photo-strip')).toBeNull()
    const sent = await exportNow(onExport)
    expect(sent).toEqual({ photoId: 'p1', ...startingConfig() })
    expect(Object.keys(sent)[0]).toBe('photoId')
  })

  it.each([
    ['4000 × 3000 is landscape', { width: 4000, height: 3000 }, null, true],
    ['3000 × 3000 is portrait', { width: 3000, height: 3000 }, null, false],
    ['3000 × 4000 is portrait', { width: 3000, height: 4000 }, null, false],
    ['no size: a wide picture is landscape', undefined, [1600, 900], true],
    ['a zero size: a tall picture is portrait', { width: 0, height: 0 }, [900, 1600], false],
    ['no size: a square picture is portrait', {}, [800, 800], false],
  ])('orientation follows the photo: %s', async (_, metadata, picture, landscape) => {
    const { onExport } = renderStudio({ photos: [photo('p1', metadata)] })
    await flush()
    if (picture) {
      // The picture loaded is the display source the viewer command made.
      const loaded = FakeImage.made.filter((image) => image.src)
      expect(loaded.at(-1).src).toBe('asset://localhost/cache/p1_thumb.jpg')
      act(() => loaded.at(-1).finish(...picture))
    } else {
      expect(FakeImage.made.filter((image) => image.onload)).toEqual([])
    }
    expect((await exportNow(onExport)).landscape).toBe(landscape)
    const flip = screen.getByRole('button', {
      name: landscape ? '⇅ Portrait' : '⇄ Landscape',
    })
    expect(flip.getAttribute('title')).toBe(landscape ? 'Switch to portrait' : 'Switch to landscape')
    fireEvent.click(flip)
    expect((await exportNow(onExport)).landscape).toBe(!landscape)
  })

  it('keeps every other setting when the photo changes; only the orientation follows', async () => {
    const photos = [photo('p1', { width: 4000, height: 3000 }), photo('p2', { width: 3000, height: 4000 })]
    const { onExport } = renderStudio({ photos })
    await flush()
    fireEvent.click(screen.getByRole('button', { name: 'Vintage' }))
    fireEvent.change(screen.getByRole('slider', { name: 'Film grain' }), { target: { value: '40' } })
    fireEvent.change(screen.getByRole('slider', { name: 'Vignette' }), { target: { value: '25' } })
    fireEvent.click(screen.getByRole('button', { name: 'Film' }))
    fireEvent.click(screen.getByRole('button', { name: 'Polaroid' }))
    tab('Border')
    fireEvent.change(screen.getByRole('slider', { name: 'Border width' }), { target: { value: '7.5' } })
    fireEvent.change(screen.getByRole('slider', { name: 'Corner radius' }), { target: { value: '12' } })
    fireEvent.click(screen.getByRole('button', { name: '#c8a87a' }))
    fireEvent.change(screen.getByRole('textbox', { name: 'Polaroid caption' }), {
      target: { value: 'Jeju 2026' },
    })
    tab('Paper')
    fireEvent.click(screen.getByRole('button', { name: /^A4/ }))
    const before = await exportNow(onExport)
    expect(before.landscape).toBe(true)

    fireEvent.click(screen.getByRole('button', { name: 'caption p2' }))
    await flush()
    const after = await exportNow(onExport)
    expect(after).toEqual({ ...before, photoId: 'p2', landscape: false })
    expect(after).toMatchObject({
      frameId: 'polaroid',
      filterId: 'vintage',
      grainIntensity: 40,
      vignetteIntensity: 25,
      border: { thicknessMm: 7.5, color: '#c8a87a', innerMarginMm: 2, cornerRadiusPx: 12 },
      paperSizeId: 'a4',
      caption: 'Jeju 2026',
    })
  })

  it('warns about a low resolution where the photo is too small for the paper', () => {
    renderStudio({ photos: [photo('p1', { width: 900, height: 1400 })] })
    tab('Paper')
    const warned = Object.fromEntries(
      ['kg', '2l', 'a4', 'l', 'square'].map((id) => {
        const button = document.querySelector(`[data-paper="${id}"]`)
        return [id, within(button).queryByTitle('Source resolution too low — may look blurry when printed') !== null]
      }),
    )
    expect(warned).toEqual({ kg: true, '2l': true, a4: true, l: false, square: true })
    expect(document.querySelector('[data-paper="kg"]').textContent).toContain('4×6" · 102×152mm')
  })

  it('never warns when the photo size is unknown', () => {
    renderStudio({ photos: [photo('p1', { width: 900 })] })
    tab('Paper')
    expect(screen.queryAllByText(/Low resolution/)).toEqual([])
  })

  it('shows the caption field only for the polaroid frame but keeps the caption', async () => {
    const { onExport } = renderStudio({ photos: [photo('p1', { width: 3000, height: 4000 })] })
    tab('Border')
    expect(screen.queryByRole('textbox', { name: 'Polaroid caption' })).toBeNull()
    tab('Frames')
    fireEvent.click(screen.getByRole('button', { name: 'Film' }))
    fireEvent.click(screen.getByRole('button', { name: 'Polaroid' }))
    tab('Border')
    const field = screen.getByRole('textbox', { name: 'Polaroid caption' })
    expect(field.getAttribute('maxLength')).toBe('40')
    fireEvent.change(field, { target: { value: 'x'.repeat(45) } })
    tab('Frames')
    // The frame panel opens on its first category again.
    expect(screen.getByRole('button', { name: 'Classic' }).getAttribute('aria-pressed')).toBe('true')
    fireEvent.click(screen.getByRole('button', { name: 'Modern' }))
    tab('Border')
    expect(screen.queryByRole('textbox', { name: 'Polaroid caption' })).toBeNull()
    const sent = await exportNow(onExport)
    expect(sent).toMatchObject({ frameId: 'modern', caption: 'x'.repeat(40) })
  })

  it('shows the photo unfiltered while the sheet is pressed', async () => {
    renderStudio({ photos: [photo('p1', { width: 3000, height: 4000 })] })
    await flush()
    fireEvent.click(screen.getByRole('button', { name: 'Vintage' }))
    fireEvent.change(screen.getByRole('slider', { name: 'Film grain' }), { target: { value: '50' } })
    fireEvent.change(screen.getByRole('slider', { name: 'Vignette' }), { target: { value: '60' } })
    const sheet = screen.getByTestId('studio-sheet')
    const effects = () => ({
      filter: sheetImage().style.filter,
      vignette: sheet.querySelector('.vignette-overlay')?.style.opacity ?? null,
      grain: sheet.querySelector('.grain-overlay')?.getAttribute('opacity') ?? null,
    })
    const filtered = {
      filter: 'sepia(0.65) brightness(1.08) contrast(0.92)',
      vignette: '0.6',
      grain: String(0.5 * 0.45),
    }
    const plain = { filter: 'none', vignette: null, grain: null }
    expect(effects()).toEqual(filtered)
    for (const end of ['pointerUp', 'pointerLeave', 'pointerCancel']) {
      fireEvent.pointerDown(sheet)
      expect(effects()).toEqual(plain)
      fireEvent[end](sheet)
      expect(effects()).toEqual(filtered)
    }
  })

  it('ignores a second export while one runs, however the first ends', async () => {
    const runs = []
    const onExport = vi.fn(() => {
      const run = deferred()
      runs.push(run)
      return run.promise
    })
    renderStudio({ photos: [photo('p1', { width: 3000, height: 4000 })], onExport })
    const button = () => screen.getByRole('button', { name: /Save as file|Saving/ })
    for (const end of ['resolve', 'reject']) {
      act(() => {
        button().click()
        button().click()
      })
      expect(button().textContent).toContain('Saving...')
      expect(button().disabled).toBe(true)
      fireEvent.click(button())
      expect(onExport).toHaveBeenCalledTimes(runs.length)
      await act(async () => runs.at(-1)[end](new Error('cancelled')))
      expect(button().textContent).toContain('Save as file')
      expect(button().disabled).toBe(false)
    }
    expect(onExport).toHaveBeenCalledTimes(2)
  })

  it('drops a display source that arrives after the selection changed', async () => {
    const replies = {}
    bridge = installFakeBridge({
      viewer_display_src: ({ path }) => {
        replies[path] = deferred()
        return replies[path].promise
      },
    })
    const photos = [
      photo('p1', { width: 3000, height: 4000 }, { localOriginalPath: '/orig/p1.heic' }),
      photo('p2', { width: 3000, height: 4000 }, { localOriginalPath: '/orig/p2.heic' }),
    ]
    renderStudio({ photos })
    await flush()
    fireEvent.click(screen.getByRole('button', { name: 'caption p2' }))
    await flush()
    await act(async () => replies['/orig/p2.heic'].resolve('/previews/p2.jpg'))
    await act(async () => replies['/orig/p1.heic'].resolve('/previews/p1.jpg'))
    expect(sheetImage().getAttribute('src')).toBe('asset://localhost/previews/p2.jpg')
    expect(bridge.calls('viewer_display_src')).toEqual([{ path: '/orig/p1.heic' }, { path: '/orig/p2.heic' }])
  })

  it.each([
    ['the original data address', { localOriginalDataUrl: 'data:image/png;base64,AA', localOriginalPath: '/o.jpg' }, null, 'data:image/png;base64,AA'],
    ['the viewer copy', { localOriginalPath: '/o.jpg' }, () => '/copies/o.jpg', 'asset://localhost/copies/o.jpg'],
    ['the original when the reply is empty', { localOriginalPath: '/o.jpg' }, () => null, 'asset://localhost/o.jpg'],
    ['the original when the command fails', { localOriginalPath: '/o.jpg' }, () => Promise.reject(new Error('x')), 'asset://localhost/o.jpg'],
    ['the thumbnail without an original', { localThumbnailPath: '/t.jpg' }, null, 'asset://localhost/t.jpg'],
    ['the thumbnail data without a path', { localThumbnailPath: undefined, localThumbnailDataUrl: 'data:image/jpeg;base64,BB' }, null, 'data:image/jpeg;base64,BB'],
  ])('shows %s as the display source', async (_, fields, reply, expected) => {
    bridge = installFakeBridge(reply ? { viewer_display_src: reply } : {})
    renderStudio({ photos: [photo('p1', { width: 3000, height: 4000 }, fields)] })
    await flush()
    expect(sheetImage().getAttribute('src')).toBe(expected)
    expect(bridge.calls('viewer_display_src').length).toBe(reply ? 1 : 0)
  })

  it('marks the selected photo in the strip, with the caption or the uploader as its tip', () => {
    const photos = [
      photo('p1', undefined),
      photo('p2', undefined, { caption: '', localThumbnailPath: undefined, localOriginalPath: '/o/p2.jpg' }),
      photo('p3', undefined, { caption: '', uploaderName: '', localThumbnailPath: undefined }),
    ]
    renderStudio({ photos, initialPhotoId: 'p2' })
    const items = document.querySelectorAll('.photo-strip__item')
    expect([...items].map((item) => item.getAttribute('title'))).toEqual(['caption p1', 'mina', ''])
    expect([...items].map((item) => item.classList.contains('selected'))).toEqual([false, true, false])
    expect(items[0].querySelector('img').getAttribute('src')).toBe('asset://localhost/cache/p1_thumb.jpg')
    expect(items[1].querySelector('img').getAttribute('src')).toBe('asset://localhost/o/p2.jpg')
    expect(items[2].querySelector('img')).toBeNull()
  })

  it('closes from the back button, Escape and the backdrop, not from a click inside', () => {
    const { onClose } = renderStudio({ photos: [photo('p1', undefined)] })
    fireEvent.click(screen.getByRole('dialog', { name: 'Print Studio' }))
    expect(onClose).not.toHaveBeenCalled()
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    fireEvent.keyDown(window, { key: 'Escape' })
    fireEvent.click(document.querySelector('.print-studio-backdrop'))
    expect(onClose).toHaveBeenCalledTimes(3)
  })

  it('takes the focus from its opener and gives it back, keeping Tab inside', async () => {
    function Opener() {
      const [open, setOpen] = useState(false)
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            print this
          </button>
          {open ? (
            <PrintStudio
              photos={[photo('p1', undefined)]}
              initialPhotoId="p1"
              onClose={() => setOpen(false)}
              onExport={() => Promise.resolve()}
            />
          ) : null}
        </>
      )
    }
    render(
      <LanguageProvider initialLanguage="en">
        <Opener />
      </LanguageProvider>,
    )
    const opener = screen.getByRole('button', { name: 'print this' })
    opener.focus()
    fireEvent.click(opener)
    await flush()
    const back = screen.getByRole('button', { name: 'Close' })
    expect(document.activeElement).toBe(back)
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true })
    expect(screen.getByRole('dialog', { name: 'Print Studio' }).contains(document.activeElement)).toBe(true)
    expect(document.activeElement).not.toBe(back)
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByRole('dialog', { name: 'Print Studio' })).toBeNull()
    expect(document.activeElement).toBe(opener)
  })

  it('offers the three tabs as a tab list', () => {
    renderStudio({ photos: [photo('p1', undefined)] })
    const tabs = within(screen.getByRole('tablist')).getAllByRole('tab')
    expect(tabs.map((item) => [item.textContent, item.getAttribute('aria-selected')])).toEqual([
      ['Frames', 'true'],
      ['Border', 'false'],
      ['Paper', 'false'],
    ])
    tab('Paper')
    expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe('print-studio-tab-paper')
    fireEvent.keyDown(tabs[2], { key: 'ArrowRight' })
    expect(document.activeElement).toBe(tabs[0])
    expect(tabs.map((item) => item.getAttribute('aria-selected'))).toEqual(['true', 'false', 'false'])
    fireEvent.keyDown(tabs[0], { key: 'ArrowLeft' })
    expect(tabs.map((item) => item.tabIndex)).toEqual([-1, -1, 0])
    expect(screen.getByRole('slider', { name: 'Film grain' }).getAttribute('aria-valuetext')).toBe('0')
  })
})
