import { act, fireEvent, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toAssetUrl } from '../api/assetUrl.js'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { SCREENSAVER_TRANSITIONS, pickTransition, randomOrder } from '../screensaver/transitions.js'
import { deferred, installFakeBridge } from '../testing/fakeBridge.js'
import { resetPageVisibility, setPageVisibility } from '../testing/visibility.js'
import { pinWaitSeconds, ScreensaverWindow } from './ScreensaverWindow.jsx'

globalThis.IS_REACT_ACT_ENVIRONMENT = true

// The slideshow library draws nothing in jsdom: a stand-in that keeps the
// options it was given and renders its slides plainly.
const swiper = vi.hoisted(() => ({ props: null }))
vi.mock('swiper/react', () => ({
  Swiper: (props) => {
    swiper.props = props
    return <div className={props.className}>{props.children}</div>
  },
  SwiperSlide: ({ children }) => <div className="swiper-slide">{children}</div>,
}))
vi.mock('swiper/modules', () => ({ Autoplay: 'Autoplay', EffectFade: 'EffectFade', EffectCreative: 'EffectCreative' }))

const ACL = (name) => `Command ${name} not allowed by ACL`
let bridge

const settle = () => act(async () => {})

async function renderScreensaver({ pinMode = false, images = ['/w/1.jpg', '/w/2.jpg'], random = () => 0.25, ...answers } = {}) {
  bridge = installFakeBridge({
    load_screensaver_images: images,
    screensaver_active: true,
    screensaver_stop: null,
    'plugin:event|listen': 1,
    'plugin:window|destroy': () => Promise.reject(ACL('plugin:window|destroy')),
    ...answers,
  })
  const view = render(
    <LanguageProvider initialLanguage="en">
      <ScreensaverWindow monitorIndex={2} pinMode={pinMode} random={random} />
    </LanguageProvider>,
  )
  await settle()
  return view
}

const key = (name) => act(async () => fireEvent.keyDown(window, { key: name }))
const card = () => document.querySelector('.screensaver-pin-card')
const filled = () => document.querySelectorAll('.screensaver-pin-dot.filled').length
const advance = (ms) => act(() => vi.advanceTimersByTime(ms))

beforeEach(() => {
  vi.useFakeTimers()
  swiper.props = null
  window.__TOVANEL_INTERNALS__ = { invoke: () => Promise.resolve(null) }
})

afterEach(() => {
  vi.useRealTimers()
  bridge?.remove()
})

it('titles its window in the page language', async () => {
  await renderScreensaver()
  expect(document.title).toBe('Myrtel Screensaver')
})

describe('the slideshow', () => {
  it('plays this monitor’s pictures with the chosen preset and the fixed options', async () => {
    await renderScreensaver({ images: ['/w/a.jpg', '/w/b b.jpg', ''], random: () => 0.9 })
    expect(bridge.calls('load_screensaver_images')).toEqual([{ monitorIndex: 2 }])
    const { children, className, modules, ...options } = swiper.props
    expect(className).toBe('screensaver-swiper')
    expect(modules).toEqual(['Autoplay', 'EffectFade', 'EffectCreative'])
    expect(options).toEqual({
      effect: 'creative',
      creativeEffect: { prev: { scale: 0.7, opacity: 0 }, next: { scale: 1.3, opacity: 0 } },
      speed: 1200,
      autoplay: { delay: 5000, disableOnInteraction: false },
      loop: true,
      allowTouchMove: false,
      simulateTouch: false,
    })
    // The path without an address is dropped.
    const pictures = [...document.querySelectorAll('.screensaver-image')]
    expect(pictures.map((picture) => picture.getAttribute('src')).sort()).toEqual(
      [toAssetUrl('/w/a.jpg'), toAssetUrl('/w/b b.jpg')].sort(),
    )
    expect(pictures.every((picture) => picture.getAttribute('alt') === '' && picture.getAttribute('draggable') === 'false')).toBe(true)
    expect(document.querySelector('.screensaver-root').querySelectorAll('button, a, input, [tabindex]')).toHaveLength(0)
  })

  it('shows one picture alone, without looping', async () => {
    await renderScreensaver({ images: ['/w/only.jpg'] })
    expect(swiper.props.loop).toBe(false)
    expect(document.querySelectorAll('.screensaver-image')).toHaveLength(1)
  })

  it.each([
    ['an empty reply', { images: [] }],
    ['a failed load', { images: () => Promise.reject('{"code":"SCREENSAVER_NO_MONITORS"}') }],
  ])('%s leaves only the black root', async (_, options) => {
    await renderScreensaver(options)
    expect(swiper.props).toBeNull()
    expect(document.querySelector('.screensaver-root').children).toHaveLength(0)
  })

  it('drops a reply that comes after the page has gone', async () => {
    const late = deferred()
    const view = await renderScreensaver({ images: () => late.promise })
    view.unmount()
    await act(async () => late.resolve(['/w/1.jpg']))
    expect(swiper.props).toBeNull()
  })

  it('picks each of the six presets from the random number and orders by a random comparator', () => {
    expect(SCREENSAVER_TRANSITIONS.map((preset) => preset.effect)).toEqual(['fade', 'creative', 'creative', 'creative', 'creative', 'creative'])
    expect(SCREENSAVER_TRANSITIONS[0].fadeEffect).toEqual({ crossFade: true })
    expect(SCREENSAVER_TRANSITIONS[1].creativeEffect).toEqual({ prev: { translate: ['-100%', 0, 0] }, next: { translate: ['100%', 0, 0] } })
    expect(SCREENSAVER_TRANSITIONS[4].creativeEffect).toEqual({ prev: { translate: [0, '100%', 0] }, next: { translate: [0, '-100%', 0] } })
    const picks = [0, 0.1666, 0.17, 0.5, 0.67, 0.9999].map((value) => SCREENSAVER_TRANSITIONS.indexOf(pickTransition(() => value)))
    expect(picks).toEqual([0, 0, 1, 3, 4, 5])
    const list = ['a', 'b', 'c']
    expect(randomOrder(list, () => 0.9)).not.toBe(list)
    expect(list).toEqual(['a', 'b', 'c'])
    const comparator = vi.fn(() => 0.1)
    randomOrder(list, comparator)
    expect(comparator).toHaveBeenCalled()
  })
})

describe('the end watch', () => {
  it('polls every 2 s and tries to destroy itself once, ignoring the refusal', async () => {
    const errors = vi.spyOn(console, 'error')
    await renderScreensaver({ screensaver_active: () => Promise.reject('boom') })
    expect(bridge.calls('plugin:event|listen')).toEqual([{ event: 'screensaver-stopped' }])
    await advance(1999)
    expect(bridge.calls('screensaver_active')).toHaveLength(0)
    await advance(1)
    await settle()
    expect(bridge.calls('screensaver_active')).toHaveLength(1)
    expect(bridge.calls('plugin:window|destroy')).toHaveLength(0)
    bridge.set('screensaver_active', false)
    for (let i = 0; i < 3; i += 1) {
      await advance(2000)
      await settle()
    }
    expect(bridge.calls('screensaver_active')).toHaveLength(4)
    expect(bridge.calls('plugin:window|destroy')).toEqual([{}])
    expect(errors).not.toHaveBeenCalled()
    expect(document.querySelector('.screensaver-root')).not.toBeNull()
    errors.mockRestore()
  })

  it('a hidden window does not poll; shown again, it does', async () => {
    try {
      await renderScreensaver()
      setPageVisibility('hidden')
      await advance(10_000)
      expect(bridge.calls('screensaver_active')).toHaveLength(0)
      setPageVisibility('visible')
      await advance(2000)
      expect(bridge.calls('screensaver_active')).toHaveLength(1)
    } finally {
      resetPageVisibility()
    }
  })

  it('closes on the stop event, and stops polling when it goes', async () => {
    const view = await renderScreensaver()
    expect(bridge.listening('screensaver-stopped')).toBe(1)
    await act(async () => bridge.emit('screensaver-stopped'))
    await act(async () => bridge.emit('screensaver-stopped'))
    expect(bridge.calls('plugin:window|destroy')).toEqual([{}])
    view.unmount()
    expect(bridge.listening('screensaver-stopped')).toBe(0)
    await advance(10000)
    expect(bridge.calls('screensaver_active')).toHaveLength(0)
  })
})

describe('input without PIN mode', () => {
  it('is unarmed for 800 ms, then every event stops the screensaver', async () => {
    await renderScreensaver({ screensaver_stop: () => Promise.reject('failed') })
    const fire = [
      () => fireEvent.mouseMove(window),
      () => fireEvent.mouseDown(window),
      () => fireEvent.keyDown(window, { key: 'a' }),
      () => fireEvent.wheel(window, { deltaY: 1 }),
    ]
    await advance(799)
    for (const event of fire) await act(event)
    expect(bridge.calls('screensaver_stop')).toHaveLength(0)
    await advance(1)
    for (const event of fire) await act(event)
    await settle()
    expect(bridge.calls('screensaver_stop')).toHaveLength(4)
    expect(card()).toBeNull()
  })
})

describe('PIN mode', () => {
  it('takes a digit key at once but shows the card on the mouse only after 800 ms', async () => {
    await renderScreensaver({ pinMode: true })
    await act(() => fireEvent.mouseMove(window))
    expect(card()).toBeNull()
    // A keypad digit, with NumLock on.
    await act(async () => fireEvent.keyDown(window, { key: '7', code: 'Numpad7' }))
    expect(card()).not.toBeNull()
    expect(filled()).toBe(1)
    await key('Escape')
    expect(card()).toBeNull()
    await advance(800)
    await act(() => fireEvent.mouseDown(window))
    expect(card()).not.toBeNull()
    expect(filled()).toBe(0)
    expect(bridge.calls('screensaver_stop')).toHaveLength(0)
    expect(card().querySelector('.screensaver-pin-icon').textContent).toBe('🔒')
    expect(card().querySelector('.screensaver-pin-title').textContent).toBe('Enter your PIN')
    expect(card().textContent).not.toMatch(/\d/)
  })

  it('ignores a fifth digit, sends a check at four and stops on the right PIN', async () => {
    const answer = deferred()
    await renderScreensaver({ pinMode: true, verify_screensaver_pin: () => answer.promise })
    for (const digit of ['1', '2', '3']) await key(digit)
    expect(filled()).toBe(3)
    await key('x')
    await key('4')
    await key('5')
    expect(filled()).toBe(4)
    expect(bridge.calls('verify_screensaver_pin')).toEqual([{ pin: '1234' }])
    // A check while one runs is not sent.
    await key('Backspace')
    await key('9')
    expect(bridge.calls('verify_screensaver_pin')).toHaveLength(1)
    await act(async () => answer.resolve(true))
    expect(bridge.calls('screensaver_stop')).toEqual([{}])
  })

  it('clears and shakes once on a wrong PIN, not again on a second one', async () => {
    await renderScreensaver({ pinMode: true, verify_screensaver_pin: false })
    for (const digit of '0000') await key(digit)
    await settle()
    const shaken = card()
    expect(shaken.className).toBe('screensaver-pin-card pin-shake')
    expect(filled()).toBe(0)
    expect(document.querySelector('.screensaver-pin-error').textContent).toBe('Incorrect PIN')
    // Typing again leaves the error line.
    await key('1')
    expect(document.querySelector('.screensaver-pin-error')).not.toBeNull()
    for (const digit of '111') await key(digit)
    await settle()
    expect(bridge.calls('verify_screensaver_pin')).toEqual([{ pin: '0000' }, { pin: '1111' }])
    // The same element keeps its class: the animation does not start again.
    expect(card()).toBe(shaken)
    expect(card().className).toBe('screensaver-pin-card pin-shake')
    await key('Backspace')
    expect(card().className).toBe('screensaver-pin-card')
    expect(document.querySelector('.screensaver-pin-error')).toBeNull()
    await key('5')
    await key('6')
    await key('Backspace')
    expect(filled()).toBe(1)
    await key('Escape')
    expect(card()).toBeNull()
    await key('3')
    expect(filled()).toBe(1)
    expect(card().className).toBe('screensaver-pin-card')
  })

  it('a refused check only empties the dots', async () => {
    await renderScreensaver({ pinMode: true, verify_screensaver_pin: () => Promise.reject('잠시 후 다시 시도하세요') })
    for (const digit of '1234') await key(digit)
    await settle()
    expect(filled()).toBe(0)
    expect(card().className).toBe('screensaver-pin-card')
    expect(document.querySelector('.screensaver-pin-error')).toBeNull()
    for (const digit of '4321') await key(digit)
    await settle()
    expect(bridge.calls('verify_screensaver_pin')).toEqual([{ pin: '1234' }, { pin: '4321' }])
  })

  it('a try refused during the wait shows the seconds left, counting down, and takes no digits meanwhile', async () => {
    let refusals = 1
    await renderScreensaver({
      pinMode: true,
      verify_screensaver_pin: ({ pin }) =>
        refusals-- > 0 ? Promise.reject('PIN을 여러 번 틀렸습니다. 3초 후에 다시 시도하세요') : pin === '2580',
    })
    const wait = () => document.querySelector('.screensaver-pin-wait')?.textContent ?? null
    for (const digit of '2580') await key(digit)
    await settle()
    expect(wait()).toBe('Too many tries — wait 3 s')
    expect(filled()).toBe(0)
    expect(card().className).toBe('screensaver-pin-card')
    await key('1')
    expect(filled()).toBe(0)
    await advance(1000)
    expect(wait()).toBe('Too many tries — wait 2 s')
    await advance(1000)
    expect(wait()).toBe('Too many tries — wait 1 s')
    await advance(1000)
    expect(wait()).toBeNull()
    // Nothing keeps waking the page once the wait is over.
    expect(vi.getTimerCount()).toBe(1)
    for (const digit of '2580') await key(digit)
    await settle()
    expect(bridge.calls('verify_screensaver_pin')).toEqual([{ pin: '2580' }, { pin: '2580' }])
    expect(bridge.calls('screensaver_stop')).toEqual([{}])
  })

  it.each([
    ['the refusal of a try during the wait', 'PIN을 여러 번 틀렸습니다. 30초 후에 다시 시도하세요', 30],
    ['another refusal', 'the PIN tries could not be read', 0],
    ['a refusal with a number but no wait', 'disk I/O error 10', 0],
    ['a failure that is no text', { code: 1 }, 0],
  ])('%s', (_, failure, seconds) => {
    expect(pinWaitSeconds(failure)).toBe(seconds)
  })

  it('with no images the screen is black, yet the PIN still unlocks', async () => {
    await renderScreensaver({ pinMode: true, images: [], verify_screensaver_pin: ({ pin }) => pin === '2468' })
    await advance(800)
    await act(() => fireEvent.mouseMove(window))
    for (const digit of '2468') await key(digit)
    await settle()
    expect(card()).toBeNull()
    expect(document.querySelector('.screensaver-root').children).toHaveLength(0)
    expect(bridge.calls('verify_screensaver_pin')).toEqual([{ pin: '2468' }])
    expect(bridge.calls('screensaver_stop')).toEqual([{}])
  })
})
