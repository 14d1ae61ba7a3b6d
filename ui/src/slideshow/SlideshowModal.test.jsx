import { act, fireEvent, render, screen } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toAssetUrl } from '../api/assetUrl.js'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge } from '../testing/fakeBridge.js'
import { resetPageVisibility, setPageVisibility } from '../testing/visibility.js'
import { SLIDESHOW_INTERVAL_MS, SlideshowModal } from './SlideshowModal.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

const photo = (n, extra = {}) => ({
  photoId: `p${n}`,
  caption: `caption ${n}`,
  uploaderName: `Uploader ${n}`,
  localThumbnailPath: `/c/thumbs/${n}.jpg`,
  localOriginalPath: `/c/originals/${n}.jpg`,
  ...extra,
})
const THREE = [photo(1), photo(2), photo(3)]

let bridge
const settle = () => act(async () => {})
const advance = (ms) => act(async () => vi.advanceTimersByTime(ms))
const key = (name) => act(async () => fireEvent.keyDown(window, { key: name }))
const click = (name) => act(async () => fireEvent.click(screen.getByRole('button', { name })))
const position = () => document.querySelector('.slideshow-modal-meta')?.textContent.split(' · ')[0]
const picture = () => document.querySelector('.slideshow-image')

// Holds the modal as the dashboard does, with its own open state.
function Owner({ photos, syncing, onClose }) {
  const [open, setOpen] = useState(true)
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <SlideshowModal
        open={open}
        photos={photos}
        title="Family"
        isSyncingOriginals={syncing}
        onClose={() => {
          onClose?.()
          setOpen(false)
        }}
      />
    </>
  )
}

async function show(photos = THREE, { syncing = false, display = ({ path }) => path.replace('/originals/', '/copies/'), onClose } = {}) {
  bridge = installFakeBridge({ viewer_display_src: display })
  const view = render(
    <LanguageProvider initialLanguage="en">
      <Owner photos={photos} syncing={syncing} onClose={onClose} />
    </LanguageProvider>,
  )
  await settle()
  return view
}

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
  bridge?.remove()
  document.body.style.overflow = ''
})

describe('playing', () => {
  it('advances every 5 s with wrap-around', async () => {
    expect(SLIDESHOW_INTERVAL_MS).toBe(5000)
    await show()
    expect(position()).toBe('1 / 3')
    await advance(4999)
    expect(position()).toBe('1 / 3')
    await advance(1)
    expect(position()).toBe('2 / 3')
    await advance(10000)
    expect(position()).toBe('1 / 3')
    expect(screen.getByRole('button', { name: 'Auto-playing' }).className).toBe('btn coral')
  })

  it('a hidden page keeps no timer and does not move on; shown again, it plays', async () => {
    try {
      await show()
      const timers = vi.getTimerCount()
      setPageVisibility('hidden')
      expect(vi.getTimerCount()).toBe(timers - 1)
      await advance(60_000)
      expect(position()).toBe('1 / 3')
      setPageVisibility('visible')
      await advance(5000)
      expect(position()).toBe('2 / 3')
    } finally {
      resetPageVisibility()
    }
  })

  it('Space pauses, and resuming starts a fresh 5 s', async () => {
    await show()
    await advance(3000)
    const event = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true })
    await act(async () => window.dispatchEvent(event))
    expect(event.defaultPrevented).toBe(true)
    expect(screen.getByRole('button', { name: 'Auto-play' }).className).toBe('btn ghost')
    await advance(20000)
    expect(position()).toBe('1 / 3')
    await advance(1500)
    await click('Auto-play')
    await advance(4999)
    expect(position()).toBe('1 / 3')
    await advance(1)
    expect(position()).toBe('2 / 3')
  })

  it('a thumbnail click keeps the timer’s period, as do the arrows', async () => {
    await show([...THREE, photo(4)])
    await advance(2000)
    await click('Select photo 3')
    expect(position()).toBe('3 / 4')
    expect(screen.getByRole('button', { name: 'Select photo 3' }).className).toBe('slideshow-thumb-button active')
    await advance(3000)
    expect(position()).toBe('4 / 4')
    await advance(1000)
    await key('ArrowRight')
    expect(position()).toBe('1 / 4')
    await click('Previous photo')
    expect(position()).toBe('4 / 4')
    await advance(4000)
    expect(position()).toBe('1 / 4')
    // Still playing: stepping never pauses.
    expect(screen.getByRole('button', { name: 'Auto-playing' })).toBeTruthy()
  })

  it('the arrow keys wrap and their default is suppressed', async () => {
    await show()
    const left = new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true, cancelable: true })
    await act(async () => window.dispatchEvent(left))
    expect(left.defaultPrevented).toBe(true)
    expect(position()).toBe('3 / 3')
    await click('Next photo')
    expect(position()).toBe('1 / 3')
  })

  it('one photo disables the controls and never moves', async () => {
    await show([photo(1)])
    const buttons = ['Auto-play', 'Previous photo', 'Next photo']
    expect(screen.queryByRole('button', { name: 'Auto-playing' })).toBeNull()
    for (const name of buttons) expect(screen.getByRole('button', { name }).disabled, name).toBe(true)
    await key('ArrowRight')
    await key('ArrowLeft')
    await key(' ')
    await advance(20000)
    expect(position()).toBe('1 / 1')
    expect(screen.getByRole('button', { name: 'Auto-play' })).toBeTruthy()
  })

  it('Escape, the close button and the backdrop close; reopening starts at the first photo playing', async () => {
    const onClose = vi.fn()
    await show(THREE, { onClose })
    await click('Next photo')
    await key(' ')
    await key('Escape')
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(screen.queryByRole('dialog')).toBeNull()
    await click('reopen')
    expect(position()).toBe('1 / 3')
    expect(screen.getByRole('button', { name: 'Auto-playing' })).toBeTruthy()
    await act(async () => fireEvent.click(screen.getByRole('dialog')))
    expect(onClose).toHaveBeenCalledTimes(1)
    await click('Close')
    expect(onClose).toHaveBeenCalledTimes(2)
    await click('reopen')
    await act(async () => fireEvent.click(screen.getByRole('dialog').parentElement))
    expect(onClose).toHaveBeenCalledTimes(3)
  })
})

describe('the picture', () => {
  it('draws the display copy of the original and falls back as told', async () => {
    const photos = [
      photo(1),
      photo(2, { localOriginalPath: '' }),
      photo(3, { localOriginalPath: '/x/com.tovanel.desktop/Tovanel/wallpaper/r.jpg' }),
      photo(4, { localOriginalPath: '/c/originals/4.heic' }),
      photo(5, { localOriginalPath: '/c/originals/5.jpg', localThumbnailPath: null }),
    ]
    await show(photos, {
      display: ({ path }) => {
        if (path.endsWith('.heic')) return '/v/4.png'
        if (path.endsWith('5.jpg')) return Promise.reject('{"code":"VIEWER_FILE_NOT_FOUND"}')
        return path.replace('/originals/', '/copies/')
      },
    })
    const seen = []
    for (let i = 0; i < photos.length; i += 1) {
      await settle()
      seen.push(picture().getAttribute('src'))
      if (i < photos.length - 1) await key('ArrowRight')
    }
    expect(seen).toEqual([
      toAssetUrl('/c/copies/1.jpg'),
      toAssetUrl('/c/thumbs/2.jpg'),
      toAssetUrl('/c/thumbs/3.jpg'),
      toAssetUrl('/v/4.png'),
      toAssetUrl('/c/originals/5.jpg'),
    ])
    // Only the originals that can be shown are asked for, once each.
    expect(bridge.calls('viewer_display_src').map(({ path }) => path)).toEqual([
      '/c/originals/1.jpg',
      '/c/originals/4.heic',
      '/c/originals/5.jpg',
    ])
  })

  it('drops a stale display answer and keeps the previous picture until the new one comes', async () => {
    const answers = { '/c/originals/1.jpg': deferred(), '/c/originals/2.jpg': deferred() }
    await show(THREE.slice(0, 2), { display: ({ path }) => answers[path].promise })
    expect(picture().hasAttribute('src')).toBe(false)
    await act(async () => answers['/c/originals/1.jpg'].resolve('/v/1.png'))
    expect(picture().getAttribute('src')).toBe(toAssetUrl('/v/1.png'))
    answers['/c/originals/1.jpg'] = deferred()
    await key('ArrowRight')
    expect(picture().getAttribute('src')).toBe(toAssetUrl('/v/1.png'))
    await key('ArrowRight')
    await act(async () => answers['/c/originals/2.jpg'].resolve('/v/2-late.png'))
    expect(picture().getAttribute('src')).toBe(toAssetUrl('/v/1.png'))
    await act(async () => answers['/c/originals/1.jpg'].resolve('/v/1-again.png'))
    expect(picture().getAttribute('src')).toBe(toAssetUrl('/v/1-again.png'))
  })

  it('drops an answer that comes after closing', async () => {
    const answers = []
    await show(THREE, {
      display: () => {
        answers.push(deferred())
        return answers.at(-1).promise
      },
    })
    await key('Escape')
    await act(async () => answers[0].resolve('/v/late.png'))
    await click('reopen')
    expect(answers).toHaveLength(2)
    expect(picture().hasAttribute('src')).toBe(false)
    await act(async () => answers[1].resolve('/v/now.png'))
    expect(picture().getAttribute('src')).toBe(toAssetUrl('/v/now.png'))
  })

  it('titles, alternative texts and the note while originals download', async () => {
    const photos = [
      photo(1, { caption: '', localOriginalPath: null }),
      photo(2, { caption: undefined }),
      photo(3, { caption: undefined, uploaderName: undefined, localThumbnailPath: '', localOriginalPath: '' }),
    ]
    await show(photos, { syncing: true })
    const head = () => [
      document.querySelector('.slideshow-modal-title').textContent,
      picture().getAttribute('alt'),
      document.querySelector('.slideshow-original-pending')?.textContent ?? null,
    ]
    expect(head()).toEqual(['No caption', '', 'Downloading original…'])
    await key('ArrowRight')
    expect(head()).toEqual(['No caption', 'Uploader 2', null])
    expect(document.querySelector('.slideshow-modal-meta').textContent).toBe('2 / 3 · Uploader 2')
    expect(document.querySelector('.slideshow-modal-eyebrow').textContent).toBe('Family')
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe('Family slideshow')
  })
})

describe('the strip and the page', () => {
  it('shows lazy thumbnails, the original when there is none, else the first letter', async () => {
    await show([
      photo(1),
      photo(2, { localThumbnailPath: '' }),
      photo(3, { localThumbnailPath: '', localOriginalPath: '', uploaderName: '𝒜lice' }),
    ])
    const strip = screen.getByLabelText('Slideshow thumbnail list')
    const buttons = [...strip.querySelectorAll('button.slideshow-thumb-button')]
    expect(buttons.map((button) => button.getAttribute('aria-label'))).toEqual(['Select photo 1', 'Select photo 2', 'Select photo 3'])
    const images = strip.querySelectorAll('.slideshow-thumb-image')
    expect([...images].map((image) => [image.getAttribute('src'), image.getAttribute('loading')])).toEqual([
      [toAssetUrl('/c/thumbs/1.jpg'), 'lazy'],
      [toAssetUrl('/c/originals/2.jpg'), 'lazy'],
    ])
    expect(strip.querySelector('.slideshow-thumb-fallback').textContent).toBe('𝒜')
  })

  it('hides the body’s overflow while open and brings back what it was', async () => {
    document.body.style.overflow = 'scroll'
    await show()
    expect(document.body.style.overflow).toBe('hidden')
    await key('Escape')
    expect(document.body.style.overflow).toBe('scroll')
  })

  it('renders nothing for an empty list and starts over on a new list, not on a rebuilt one', async () => {
    bridge = installFakeBridge({ viewer_display_src: ({ path }) => path })
    const view = render(
      <LanguageProvider initialLanguage="en">
        <SlideshowModal open photos={[]} title="t" onClose={() => {}} />
      </LanguageProvider>,
    )
    expect(screen.queryByRole('dialog')).toBeNull()
    const rerender = (photos) =>
      act(async () =>
        view.rerender(
          <LanguageProvider initialLanguage="en">
            <SlideshowModal open photos={photos} title="t" onClose={() => {}} />
          </LanguageProvider>,
        ),
      )
    await rerender(THREE)
    await key('ArrowRight')
    await rerender(THREE.map((item) => ({ ...item })))
    expect(position()).toBe('2 / 3')
    await rerender([photo(9), ...THREE])
    expect(position()).toBe('1 / 4')
  })
})
