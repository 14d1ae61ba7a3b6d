import { useCallback, useEffect, useEffectEvent, useRef, useState } from 'react'
import { Autoplay, EffectCreative, EffectFade } from 'swiper/modules'
import { Swiper, SwiperSlide } from 'swiper/react'
import { toAssetUrl } from '../api/assetUrl.js'
import {
  loadScreensaverImages,
  screensaverActive,
  screensaverStop,
  verifyScreensaverPin,
} from '../api/commands.js'
import { destroyWindow } from '../api/currentWindow.js'
import { ignoreFailure, ignoreRepeatedFailure, logIgnored } from '../api/ignored.js'
import { usePageVisible } from '../api/pageVisibility.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { useTranslate, useWindowTitle } from '../i18n/LanguageProvider.jsx'
import { pickTransition, randomOrder } from '../screensaver/transitions.js'

export const SCREENSAVER_SLIDE_MS = 5000
export const SCREENSAVER_TRANSITION_MS = 1200
// Input right after the window appears is the movement that was still going on.
export const SCREENSAVER_ARMING_MS = 800
export const SCREENSAVER_POLL_MS = 2000
export const PIN_LENGTH = 4

const MODULES = [Autoplay, EffectFade, EffectCreative]
const POINTER_EVENTS = ['mousemove', 'mousedown', 'wheel']

function useImages(monitorIndex, random) {
  const [images, setImages] = useState([])
  useEffect(() => {
    let live = true
    loadScreensaverImages(monitorIndex).then(
      (paths) => {
        if (!live) return
        const list = Array.isArray(paths) ? paths : []
        setImages(randomOrder(list, random).map(toAssetUrl).filter(Boolean))
      },
      (failure) => {
        logIgnored('load_screensaver_images', failure)
        if (live) setImages([])
      },
    )
    return () => {
      live = false
    }
  }, [monitorIndex, random])
  return images
}

// Ends the page's own window once the screensaver has stopped: on the stop
// event or when the poll finds it no longer active. The shell refuses the
// self-destruction for these windows (the native stop destroys them); the
// refusal is ignored.
function useEndWatch() {
  const closed = useRef(false)
  const closeOnce = () => {
    if (closed.current) return
    closed.current = true
    destroyWindow().catch(ignoreFailure('closing the screensaver window'))
  }
  useNativeEvent('screensaver-stopped', closeOnce)
  const pollAnswered = useEffectEvent((active) => {
    if (active === false) closeOnce()
  })
  // A hidden window does not poll.
  const visible = usePageVisible()
  useEffect(() => {
    if (!visible) return undefined
    let live = true
    const pollFailed = ignoreRepeatedFailure('screensaver_active')
    const poll = setInterval(() => {
      screensaverActive().then((active) => live && pollAnswered(active), pollFailed)
    }, SCREENSAVER_POLL_MS)
    return () => {
      live = false
      clearInterval(poll)
    }
  }, [visible])
}

function useArmed() {
  const armed = useRef(false)
  useEffect(() => {
    const timer = setTimeout(() => {
      armed.current = true
    }, SCREENSAVER_ARMING_MS)
    return () => clearTimeout(timer)
  }, [])
  return armed
}

// The native check refuses a try made during the wait that follows repeated
// wrong PINs, unchecked, with a text that names the seconds left ("… 30초 후에
// 다시 시도하세요"); any other refusal carries no such count.
export function pinWaitSeconds(failure) {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : ''
  const found = /(\d+)\s*초/.exec(text)
  return found ? Number(found[1]) : 0
}

// A wait that counts down to its end, in whole seconds by the clock.
function useCountdown() {
  const [until, setUntil] = useState(null)
  const [now, setNow] = useState(0)
  useEffect(() => {
    if (until === null) return undefined
    const left = until - Date.now()
    if (left <= 0) {
      setUntil(null)
      return undefined
    }
    // Wakes when the shown number changes, not more often.
    const timer = setTimeout(() => setNow(Date.now()), left % 1000 || 1000)
    return () => clearTimeout(timer)
  }, [until, now])
  const start = useCallback((seconds) => {
    const at = Date.now()
    setNow(at)
    setUntil(at + seconds * 1000)
  }, [])
  const seconds = until === null ? 0 : Math.max(0, Math.ceil((until - now) / 1000))
  return [seconds, start]
}

function PinCard({ digits, wrong, waitSeconds }) {
  const t = useTranslate()
  return (
    <div className="screensaver-pin-overlay">
      <div className={wrong ? 'screensaver-pin-card pin-shake' : 'screensaver-pin-card'}>
        <div className="screensaver-pin-icon">🔒</div>
        <div className="screensaver-pin-title">{t('screensaver.pinTitle')}</div>
        <div className="screensaver-pin-dots">
          {Array.from({ length: PIN_LENGTH }, (_, at) => (
            <span key={at} className={at < digits.length ? 'screensaver-pin-dot filled' : 'screensaver-pin-dot'} />
          ))}
        </div>
        {waitSeconds > 0 ? (
          <div className="screensaver-pin-error screensaver-pin-wait" role="status">
            {t('screensaver.pinWait', { seconds: waitSeconds })}
          </div>
        ) : wrong ? (
          <div className="screensaver-pin-error">{t('screensaver.pinError')}</div>
        ) : null}
      </div>
    </div>
  )
}

export function ScreensaverWindow({ monitorIndex, pinMode = false, random = Math.random }) {
  const images = useImages(monitorIndex, random)
  const [transition] = useState(() => pickTransition(random))
  const [cardShown, setCardShown] = useState(false)
  const [digits, setDigits] = useState('')
  const [wrong, setWrong] = useState(false)
  const [waitSeconds, startWait] = useCountdown()
  const checking = useRef(false)
  const armed = useArmed()
  useEndWatch()
  useWindowTitle('window.screensaverTitle')

  // Digits typed during the wait are not taken: they could only be refused.
  const typeDigit = useEffectEvent((digit) => {
    if (waitSeconds > 0) return
    setDigits((typed) => (typed + digit).slice(0, PIN_LENGTH))
  })

  useEffect(() => {
    // Each input asks again; a stop that fails leaves the screensaver showing.
    const stopFailed = ignoreRepeatedFailure('screensaver_stop')
    const onPointer = () => {
      if (!armed.current) return
      if (pinMode) setCardShown(true)
      else screensaverStop().catch(stopFailed)
    }
    const onKey = (event) => {
      if (!pinMode) {
        if (armed.current) screensaverStop().catch(stopFailed)
        return
      }
      const key = event.key
      if (/^[0-9]$/.test(key)) {
        setCardShown(true)
        typeDigit(key)
      } else if (key === 'Backspace') {
        setDigits((typed) => typed.slice(0, -1))
        setWrong(false)
      } else if (key === 'Escape') {
        setCardShown(false)
        setDigits('')
        setWrong(false)
      }
    }
    for (const type of POINTER_EVENTS) window.addEventListener(type, onPointer)
    window.addEventListener('keydown', onKey)
    return () => {
      for (const type of POINTER_EVENTS) window.removeEventListener(type, onPointer)
      window.removeEventListener('keydown', onKey)
    }
  }, [pinMode, armed])

  useEffect(() => {
    if (!pinMode || digits.length < PIN_LENGTH || checking.current) return
    checking.current = true
    verifyScreensaverPin(digits)
      .then(
        (right) => {
          if (right === true) {
            screensaverStop().catch(ignoreFailure('screensaver_stop'))
          } else {
            setWrong(true)
            setDigits('')
          }
        },
        // A refused check is not a wrong PIN. During the wait after wrong
        // tries it says how long, and the card counts that down.
        (failure) => {
          setDigits('')
          const seconds = pinWaitSeconds(failure)
          if (seconds > 0) {
            setWrong(false)
            startWait(seconds)
          } else {
            logIgnored('verify_screensaver_pin', failure)
          }
        },
      )
      .finally(() => {
        checking.current = false
      })
  }, [pinMode, digits, startWait])

  return (
    <div className="screensaver-root">
      {images.length > 0 ? (
        <Swiper
          className="screensaver-swiper"
          modules={MODULES}
          {...transition}
          speed={SCREENSAVER_TRANSITION_MS}
          autoplay={{ delay: SCREENSAVER_SLIDE_MS, disableOnInteraction: false }}
          loop={images.length >= 2}
          allowTouchMove={false}
          simulateTouch={false}
        >
          {images.map((source, at) => (
            <SwiperSlide key={`${at}:${source}`}>
              <img className="screensaver-image" src={source} alt="" draggable={false} />
            </SwiperSlide>
          ))}
        </Swiper>
      ) : null}
      {pinMode && cardShown && images.length > 0 ? <PinCard digits={digits} wrong={wrong} waitSeconds={waitSeconds} /> : null}
    </div>
  )
}
